// A view of the wizard form that records what the wizard tells it and answers its questions from a script
#pragma once

#include "wizard/FormView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrun::test {

class RecordingView : public wizard::FormView
{
public:
    // What the view shows.
    wizard::Page page = wizard::PageCount; // none yet
    std::vector<wizard::Page> pagesShown;
    bool nextEnabled = true;
    bool cancelHidden = false;
    wizard::Button front = wizard::Button::Next;
    bool busy = false;
    int barMaximum = 100;
    int barPosition = 0;
    char selectedDrive = 0;
    bool closed = false;
    int processed = 0;

    // What the controls hold; the wizard reads them and writes the data folder.
    wizard::FormFields fields{'C', false, "", "0", true, "GegevensLocatie"};

    // The boxes asked and shown, in order.
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    // The answer to the Yes/No question (No unless a test says otherwise).
    std::function<bool(const std::string& question)> answer = [](const std::string&) { return false; };
    // The data questions asked, and their answer (No unless a test says otherwise).
    std::vector<std::string> dataQuestions;
    std::function<bool(const std::string& question)> answerDataQuestion = [](const std::string&) { return false; };
    // The boxes naming files in use, and their answer (Annuleren unless a test says otherwise).
    std::vector<std::string> filesInUse;
    std::function<bool(const std::string& held, bool again)> answerFilesInUse = [](const std::string&, bool) {
        return false;
    };
    // Runs when pending messages are let through: a test clicks here as a user would during a step.
    std::function<void()> onProcessMessages;

    struct Work
    {
        wizard::WorkKind kind;
        std::string file;
        int percent;
    };
    std::vector<Work> work;
    struct Retry
    {
        std::string file;
        int attempt;
        int attempts;
        int barPosition; // where the bar stood when the pause began
    };
    std::vector<Retry> retries;

    // The proxy login questions asked, and the answer to each (none: Cancel unless a test says otherwise).
    std::vector<wizard::ProxyLoginQuestion> proxyLogins;
    std::function<std::optional<wizard::ProxyCredentials>(const wizard::ProxyLoginQuestion&)> proxyLogin =
        [](const wizard::ProxyLoginQuestion&) { return std::nullopt; };

    void showPage(wizard::Page shown) override
    {
        page = shown;
        pagesShown.push_back(shown);
    }
    void setButtonEnabled(wizard::Button button, bool enabled) override
    {
        if (button == wizard::Button::Next)
            nextEnabled = enabled;
    }
    void bringToFront(wizard::Button button) override
    {
        front = button;
    }
    void hideButton(wizard::Button button) override
    {
        if (button == wizard::Button::Cancel)
            cancelHidden = true;
    }
    void setBusyCursor(bool isBusy) override
    {
        busy = isBusy;
    }
    void setBar(int maximum, int position) override
    {
        barMaximum = maximum;
        barPosition = position;
    }
    void selectDrive(char letter) override
    {
        selectedDrive = letter;
    }
    wizard::FormFields readFields() override
    {
        return fields;
    }
    void setDataFolder(const std::string& folder) override
    {
        fields.dataFolder = folder;
    }
    bool askConfirmation(const std::string& question) override
    {
        questions.push_back(question);
        return answer(question);
    }
    void showErrorMessage(const std::string& text) override
    {
        errors.push_back(text);
    }
    void processMessages() override
    {
        ++processed;
        if (onProcessMessages)
            onProcessMessages();
    }
    void closeWindow() override
    {
        closed = true;
    }
    void reportWork(wizard::WorkKind kind, const std::string& file, int percent) override
    {
        work.push_back({kind, file, percent});
    }
    void reportRetry(const std::string& file, int attempt, int attempts) override
    {
        retries.push_back({file, attempt, attempts, barPosition});
    }
    bool askDataReplacement(const std::string& question) override
    {
        dataQuestions.push_back(question);
        return answerDataQuestion(question);
    }
    bool askFilesInUse(const std::string& held, bool again) override
    {
        filesInUse.push_back(held);
        return answerFilesInUse(held, again);
    }
    void setProxyFields(const std::string& server, const std::string& portText) override
    {
        fields.proxyUse = true;
        fields.proxyServer = server;
        fields.proxyPortText = portText;
    }
    std::optional<wizard::ProxyCredentials> askProxyLogin(const wizard::ProxyLoginQuestion& question) override
    {
        proxyLogins.push_back(question);
        return proxyLogin(question);
    }
};

} // namespace kestrun::test
