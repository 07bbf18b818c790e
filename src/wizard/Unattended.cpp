// The windowless view of the wizard
#include "wizard/Unattended.h"

#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/platform/Drives.h"
#include "wizard/DriveChoice.h"
#include "wizard/TfrmMain.h"
#include "wizard/Uninstall.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace kestrun::wizard {

namespace {

// How often files held by other programs are checked again while the run waits for them.
constexpr std::chrono::milliseconds kRecheckFilesInUse{500};

// Answers every page from the command line; nothing is shown but progress lines and messages.
class ConsoleView final : public FormView
{
public:
    ConsoleView(const UnattendedAnswers& answers, std::ostream& out, std::ostream& err, OptionStyle style)
        : m_answers(answers), m_out(out), m_err(err), m_style(style),
          m_drive(initialDrive(platform::fixedDrives(), platform::currentDriveLetter()))
    {
    }

    void showPage(Page) override
    {
    }
    void setButtonEnabled(Button, bool) override
    {
    }
    void bringToFront(Button) override
    {
    }
    void hideButton(Button) override
    {
    }
    void setBusyCursor(bool) override
    {
    }
    void setBar(int, int) override
    {
    }
    void selectDrive(char letter) override
    {
        if (isFixedDrive(letter))
            m_drive = letter;
    }
    FormFields readFields() override
    {
        // what the pages would show; answerPages puts the answers over it
        FormFields fields;
        fields.drive = m_drive;
        fields.proxyUse = !m_systemProxy.empty();
        fields.proxyServer = m_systemProxy;
        fields.proxyPortText = m_systemProxyPort;
        fields.dataFolder = m_dataFolder;
        return fields;
    }
    void setDataFolder(const std::string& folder) override
    {
        m_dataFolder = folder;
    }
    bool askConfirmation(const std::string&) override
    {
        return false; // nobody is there to cancel
    }
    void showErrorMessage(const std::string& text) override
    {
        m_err << withLineFeeds(text) << std::endl;
    }
    void showOutcome(const std::string& text) override
    {
        m_out << withLineFeeds(text) << std::endl;
    }
    void processMessages() override
    {
    }
    void closeWindow() override
    {
    }
    void reportWork(WorkKind kind, const std::string& fileName, int percent) override
    {
        const std::string verb = kind == WorkKind::Fetch ? Translate("Downloaden") : Translate("Uitpakken");
        m_out << verb << ' ' << fileName << ": " << percent << '%' << std::endl;
    }
    void reportRetry(const std::string& fileName, int attempt, int attempts) override
    {
        const std::string pattern = Translate("Opnieuw proberen (%d/%d): %s");
        m_out << formatString(formatNumber(formatNumber(pattern, attempt), attempts), fileName) << std::endl;
    }
    bool askDataReplacement(const std::string& question) override
    {
        if (m_answers.replaceData)
            return true;
        m_err << withLineFeeds(question) << '\n'
              << formatString(Translate("Geef %s om ze te vervangen."),
                              m_style == OptionStyle::Windows ? "/replace-data" : "--replace-data")
              << std::endl;
        return false;
    }
    // Waits for the files to be released, checking again now and then; gives up, naming them, after the wait.
    bool askFilesInUse(const std::string& held, bool again) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!again) {
            m_filesInUseUntil = now + m_answers.filesInUseWait;
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_answers.filesInUseWait).count();
            m_out << withLineFeeds(held) << '\n'
                  << formatNumber(Translate("Wachten tot ze vrij zijn, ten hoogste %d seconden."), seconds)
                  << std::endl;
        }
        if (now >= m_filesInUseUntil) {
            m_err << withLineFeeds(held) << std::endl;
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kRecheckFilesInUse, m_filesInUseUntil - now));
        return true;
    }
    void setProxyFields(const std::string& server, const std::string& portText) override
    {
        m_systemProxy = server;
        m_systemProxyPort = portText;
    }
    std::optional<ProxyCredentials> askProxyLogin(const ProxyLoginQuestion& question) override
    {
        // nobody is there to try another login: the one of the command line is tried once
        if (question.refused) {
            m_err << Translate("De proxyserver weigert de gebruikersnaam of het wachtwoord:") << ' ' << question.proxy
                  << std::endl;
            return std::nullopt;
        }
        // a login without its password is no login: an empty one is only ever sent when it was given so
        const char* password = std::getenv("KESTRUN_PROXY_PASSWORD");
        if (!m_answers.proxyUser || !password) {
            m_err << Translate("De proxyserver vraagt een gebruikersnaam en een wachtwoord:") << ' ' << question.proxy
                  << '\n'
                  << Translate("Geef de gebruikersnaam met de optie") << ' '
                  << (m_style == OptionStyle::Windows ? "/proxy-user" : "--proxy-user") << ' '
                  << Translate("en het wachtwoord in de omgevingsvariabele KESTRUN_PROXY_PASSWORD.") << std::endl;
            return std::nullopt;
        }
        return ProxyCredentials{*m_answers.proxyUser, SecretText(password)};
    }

private:
    const UnattendedAnswers& m_answers;
    std::ostream& m_out;
    std::ostream& m_err;
    OptionStyle m_style;
    char m_drive;
    std::string m_dataFolder;
    std::chrono::steady_clock::time_point m_filesInUseUntil{};
    std::string m_systemProxy; // what the Proxy page would have proposed
    std::string m_systemProxyPort = "0";
};

// False, with the complaint and the usage text on err, when the answers name a drive that is not a fixed drive.
bool driveIsFixed(const UnattendedAnswers& answers, std::ostream& err, OptionStyle style)
{
    if (!answers.drive || isFixedDrive(*answers.drive))
        return true;
    log::write("Answers: drive " + std::string(1, *answers.drive) + ", not a fixed drive");
    err << Translate("Geen vaste schijf:") << ' ' << *answers.drive << ":\n\n" << usageText(style) << std::flush;
    return false;
}

} // namespace

UnattendedAnswers repairedAnswers(const UnattendedAnswers& given)
{
    UnattendedAnswers answers = given;
    // a repair works on the installation that is there
    const std::string installed = answers.repair ? installationFolder(answers.drive) : std::string();
    if (answers.repair && !answers.drive && installed.size() > 1 && installed[1] == ':')
        answers.drive = installed[0];
    log::write(std::string(answers.repair ? "Answers (repair)" : "Answers") + ": drive " +
               std::string(1, answers.drive.value_or('-')) + ", proxy " +
               (answers.proxyServer ? *answers.proxyServer + ":" + std::to_string(answers.proxyPort)
                : answers.noProxy   ? std::string("none (--no-proxy)")
                                    : std::string("the system's")) +
               (answers.proxyUser ? ", proxy user " + *answers.proxyUser : std::string()) + ", data " +
               (answers.installData ? "install" : "none") + ", data folder " + answers.dataFolder.value_or("-"));
    return answers;
}

int answerPages(TfrmMain& form, const UnattendedAnswers& answers)
{
    // the command line's choice comes first: the system is not asked (on Windows perhaps the network, for seconds)
    // for a proxy that would not be used
    if (answers.proxyServer || answers.noProxy)
        form.SystemProxyLookup = [&answers](const std::string&) {
            return net::SystemProxy{"", 0, answers.noProxy ? "--no-proxy" : "--proxy names one"};
        };
    form.FieldAnswers = [&answers](FormFields fields) {
        fields.drive = answers.drive.value_or(fields.drive);
        if (answers.proxyServer) {
            fields.proxyUse = true;
            fields.proxyServer = *answers.proxyServer;
            fields.proxyPortText = std::to_string(answers.proxyPort);
        } else if (answers.noProxy) {
            fields.proxyUse = false;
        }
        fields.installData = answers.installData;
        fields.dataFolder = answers.dataFolder.value_or(fields.dataFolder);
        return fields;
    };
    // the pages in their order, each answered and left with Next; a repair ends where the data step would begin
    const Page last = answers.repair ? ProxySettings : Data;
    for (Page page : {Start, Locatie, ProxySettings, Data}) {
        if (form.activePage() != page || page > last)
            break;
        form.btNEXTClick();
    }
    if (answers.repair && form.activePage() == Data)
        form.finishRepair();
    return form.activePage() == Einde ? kExitFinished : kExitNotFinished;
}

int runUnattended(const UnattendedAnswers& given, std::ostream& out, std::ostream& err, OptionStyle style)
{
    if (!driveIsFixed(given, err, style))
        return kExitBadArguments;
    const UnattendedAnswers answers = repairedAnswers(given);
    ConsoleView view(answers, out, err, style);
    TfrmMain form(view);
    form.FormCreate();
    return answerPages(form, answers);
}

int runUnattendedUninstall(const UnattendedAnswers& answers, std::ostream& out, std::ostream& err, OptionStyle style)
{
    if (!driveIsFixed(answers, err, style))
        return kExitBadArguments;
    ConsoleView view(answers, out, err, style);
    return removeInstallation(view, installationFolder(answers.drive), false);
}

} // namespace kestrun::wizard
