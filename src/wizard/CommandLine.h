// The program's command line: the windowed wizard, or an unattended install with the answers given as options
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrun::wizard {

// The answers an unattended install gives in place of the pages.
struct UnattendedAnswers
{
    std::optional<char> drive{}; // the drive's letter, upper case; none: the drive the Locatie page preselects
    std::optional<std::string> proxyServer{};
    std::int32_t proxyPort = 0;              // with proxyServer, 0..65535
    bool installData = true;                 // --data install (rbSERVER) or none (rbWORKSTATION)
    std::optional<std::string> dataFolder{}; // none: the install folder, as the Data page proposes it
    bool replaceData = false;                // --replace-data: the data question answered Yes
    // How long files an archive would replace may stay held by other programs before the run gives up; not an
    // option (tests lower it).
    std::chrono::milliseconds filesInUseWait{30000};
    // --no-proxy: a direct connection, whatever proxy the system names.
    bool noProxy = false;
    // The proxy login's user name; its password only ever comes from the environment (KESTRUN_PROXY_PASSWORD).
    std::optional<std::string> proxyUser{};
    // --repair: only the component installation runs.
    bool repair = false;
};

// What the run does with the installation: install it, remove it (--uninstall), or install its components again over
// it (--repair, always without a window).
enum class Action { Install, Uninstall, Repair };

struct CommandLine
{
    enum class Mode { Windowed, Unattended, Help, Bad };
    Mode mode = Mode::Windowed;
    Action action = Action::Install;
    UnattendedAnswers answers;
    std::string error; // for Bad: what is wrong, in one line
    // --log, in either mode: the run's log goes there.
    std::optional<std::string> logFile;
};

// Which spelling of options the platform uses besides "--name value" and "--name=value": on Windows also
// "/name=value", "/name:value" and "/name".
enum class OptionStyle { Posix, Windows };

// Reads the arguments after the program name. Arguments that are not options ("-platform" and the like, for the
// window system) are left to the window system in the windowed mode and refused in the unattended one.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, OptionStyle style);

// The text --help prints, in the platform's spelling, looked up piece by piece.
std::string usageText(OptionStyle style);

} // namespace kestrun::wizard
