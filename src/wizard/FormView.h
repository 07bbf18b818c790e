// What the wizard asks of its window: the one small interface every view (Qt, Win32, console) implements
#pragma once

#include "core/common/SecretText.h"
#include "wizard/FormData.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrun::wizard {

enum class Button { Cancel, Next, Finish };

// The values of the input controls, as the work steps read them.
struct FormFields
{
    char drive = 0;            // the letter selected in InstallDrive (upper case), 0 when the list is empty
    bool proxyUse = false;     // PROXY_USE checked
    std::string proxyServer;   // PROXY_SERVER's text, exactly as typed
    std::string proxyPortText; // PROXY_POORT's text; its value follows integerValueOf
    bool installData = true;   // rbSERVER checked
    std::string dataFolder;    // GegevensLocatie's text
};

// What a work step is doing, for views that report progress in words rather than on the bar.
enum class WorkKind { Fetch, Unpack };

// The proxy login question.
struct ProxyLoginQuestion
{
    std::string proxy; // "host:port" of the proxy that asks
    std::string user;  // the user name given last, empty at first
    bool refused;      // the proxy turned down the login given last
};

// The login a user gives for that proxy.
struct ProxyCredentials
{
    std::string user;
    SecretText password;
};

class FormView
{
public:
    virtual ~FormView() = default;

    // Shows the page; the wizard asks only for a page other than the one shown.
    virtual void showPage(Page page) = 0;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // Puts the button in front of the other one at the same place (Finish in front of Next).
    virtual void bringToFront(Button button) = 0;
    virtual void hideButton(Button button) = 0;
    // The hourglass while a work step runs, the default cursor afterwards.
    virtual void setBusyCursor(bool busy) = 0;
    // ProgressBar: its maximum and its position, already clamped to 0..maximum.
    virtual void setBar(int maximum, int position) = 0;
    // Selects the drive in InstallDrive; nothing changes when it is not listed.
    virtual void selectDrive(char letter) = 0;
    virtual FormFields readFields() = 0;
    // Sets the text of GegevensLocatie.
    virtual void setDataFolder(const std::string& folder) = 0;
    // The modal Yes/No question: true only when the user answered Yes.
    virtual bool askConfirmation(const std::string& question) = 0;
    // The modal error box; returns when the user has closed it.
    virtual void showErrorMessage(const std::string& text) = 0;
    // Lets the pending window messages run once (repaint, clicks on Cancel and Finish, the close box).
    virtual void processMessages() = 0;
    // Closes the window, which ends the program.
    virtual void closeWindow() = 0;
    // The whole percentage of the file being fetched or unpacked, each time it changes. Views that show the bar
    // have nothing to add.
    virtual void reportWork(WorkKind kind, const std::string& fileName, int percent)
    {
        (void)kind, (void)fileName, (void)percent;
    }
    // A fetch cut short is tried again: try attempt of at most attempts, reported once as its pause begins. The
    // windows keep their page and bar (which stays where the file stood) and have nothing to add.
    virtual void reportRetry(const std::string& fileName, int attempt, int attempts)
    {
        (void)fileName, (void)attempt, (void)attempts;
    }
    // The data question: the data set would replace files already in the data folder. A modal Yes/No question with
    // No as the default button (Enter, Escape and the close box answer No); true only when the user answered Yes.
    virtual bool askDataReplacement(const std::string& question) = 0;
    // The question before an installation is removed: the same modal Yes/No box as the data question, No the
    // default; true only when the user answered Yes.
    virtual bool askRemoval(const std::string& question)
    {
        return askDataReplacement(question);
    }
    // What an uninstall did and left, once it is done; a window shows it in its error box unless it has a plainer one.
    virtual void showOutcome(const std::string& text)
    {
        showErrorMessage(text);
    }
    // Other programs hold files an archive would replace; held names the files and programs, one a line. A window
    // asks in a modal box to close them, with "Opnieuw" (check again, the default) and "Annuleren"; true for
    // Opnieuw. again: the files were still held when checked again after the previous answer.
    virtual bool askFilesInUse(const std::string& held, bool again) = 0;
    // Fills the Proxy page with the system's proxy before the page is first shown: PROXY_USE checked, PROXY_SERVER
    // and PROXY_POORT set; the user may still change or clear them.
    virtual void setProxyFields(const std::string& server, const std::string& portText) = 0;
    // The modal login dialog for a proxy that asks for one: the user name and the password (shown masked), nullopt
    // when the user cancelled. The password is handed over and kept nowhere else.
    virtual std::optional<ProxyCredentials> askProxyLogin(const ProxyLoginQuestion& question) = 0;
};

} // namespace kestrun::wizard
