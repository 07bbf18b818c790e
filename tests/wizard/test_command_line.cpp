// The command line: the windowed wizard, or the unattended install and its answers, in both spellings
#include "wizard/CommandLine.h"

#include <gtest/gtest.h>

using namespace kestrun::wizard;
using Mode = CommandLine::Mode;

TEST(CommandLine, AnswersInBothSpellings)
{
    const struct
    {
        std::vector<std::string> arguments;
        OptionStyle style;
    } cases[] = {
        {{"--unattended", "--drive", "d", "--proxy", "proxy.lan:8080", "--data", "none", "--data-folder", "E:\\SHOP",
          "--replace-data"},
         OptionStyle::Posix},
        {{"--unattended", "--drive=D:", "--proxy=proxy.lan:8080", "--data=none", "--data-folder=E:\\SHOP",
          "--replace-data"},
         OptionStyle::Posix},
        {{"/unattended", "/drive=D", "/proxy:proxy.lan:8080", "/DATA=none", "/data-folder:E:\\SHOP", "/Replace-Data"},
         OptionStyle::Windows},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments, c.style);
        ASSERT_EQ(line.mode, Mode::Unattended) << line.error;
        EXPECT_EQ(line.answers.drive, 'D');
        EXPECT_EQ(line.answers.proxyServer, "proxy.lan");
        EXPECT_EQ(line.answers.proxyPort, 8080);
        EXPECT_FALSE(line.answers.installData);
        EXPECT_EQ(line.answers.dataFolder, "E:\\SHOP");
        EXPECT_TRUE(line.answers.replaceData);
    }
    const CommandLine defaults = parseCommandLine({"--unattended"}, OptionStyle::Posix);
    EXPECT_EQ(defaults.mode, Mode::Unattended);
    EXPECT_FALSE(defaults.answers.drive);
    EXPECT_FALSE(defaults.answers.proxyServer);
    EXPECT_TRUE(defaults.answers.installData);
    EXPECT_FALSE(defaults.answers.dataFolder);
    EXPECT_FALSE(defaults.answers.replaceData); // existing data is never replaced unasked
    EXPECT_FALSE(defaults.answers.noProxy);
    EXPECT_FALSE(defaults.answers.proxyUser);
    EXPECT_FALSE(defaults.logFile);
}

// The log's place goes with either mode; the proxy options with the unattended one. No option takes a password.
TEST(CommandLine, TheLogThePlainConnectionAndTheProxyUser)
{
    const struct
    {
        std::vector<std::string> arguments;
        OptionStyle style;
    } cases[] = {
        {{"--unattended", "--no-proxy", "--proxy-user", "ann", "--log", "/var/log/setup.log"}, OptionStyle::Posix},
        {{"/unattended", "/no-proxy", "/proxy-user:ann", "/log=/var/log/setup.log"}, OptionStyle::Windows},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments, c.style);
        ASSERT_EQ(line.mode, Mode::Unattended) << line.error;
        EXPECT_TRUE(line.answers.noProxy);
        EXPECT_EQ(line.answers.proxyUser, "ann");
        EXPECT_EQ(line.logFile, "/var/log/setup.log");
    }
    EXPECT_EQ(parseCommandLine({"--log=setup.log"}, OptionStyle::Posix).logFile, "setup.log");
    EXPECT_EQ(parseCommandLine({"--unattended", "--proxy-password", "x"}, OptionStyle::Posix).mode, Mode::Bad);
}

TEST(CommandLine, ModesAndBadArguments)
{
    const struct
    {
        std::vector<std::string> arguments;
        OptionStyle style;
        Mode mode;
        const char* error;
    } cases[] = {
        {{}, OptionStyle::Posix, Mode::Windowed, ""},
        {{"-platform", "offscreen"}, OptionStyle::Posix, Mode::Windowed, ""}, // the window system's own
        {{"--help"}, OptionStyle::Posix, Mode::Help, ""},
        {{"/?"}, OptionStyle::Windows, Mode::Help, ""},
        {{"/unattended"}, OptionStyle::Posix, Mode::Windowed, ""}, // not an option on Linux
        {{"--unattended", "--proxy", "host:65536"},
         OptionStyle::Posix,
         Mode::Bad,
         "Geen geldige proxy (HOST:POORT, poort 0 tot 65535): 'host:65536'"},
        {{"--unattended", "--proxy", "host"},
         OptionStyle::Posix,
         Mode::Bad,
         "Geen geldige proxy (HOST:POORT, poort 0 tot 65535): 'host'"},
        {{"--unattended", "--proxy", ":80"},
         OptionStyle::Posix,
         Mode::Bad,
         "Geen geldige proxy (HOST:POORT, poort 0 tot 65535): ':80'"},
        {{"--unattended", "--proxy", "host:-1"},
         OptionStyle::Posix,
         Mode::Bad,
         "Geen geldige proxy (HOST:POORT, poort 0 tot 65535): 'host:-1'"},
        {{"--unattended", "--drive", "CD"}, OptionStyle::Posix, Mode::Bad, "Geen geldige schijf: 'CD'"},
        {{"--unattended", "--data", "all"},
         OptionStyle::Posix,
         Mode::Bad,
         "Geen geldige keuze voor de gegevens (install of none): 'all'"},
        {{"--unattended", "--drive"}, OptionStyle::Posix, Mode::Bad, "Deze optie vraagt een waarde: '--drive'"},
        {{"--unattended=yes"}, OptionStyle::Posix, Mode::Bad, "Deze optie neemt geen waarde: '--unattended=yes'"},
        {{"--unattended", "--replace-data=yes"},
         OptionStyle::Posix,
         Mode::Bad,
         "Deze optie neemt geen waarde: '--replace-data=yes'"},
        {{"--unattended", "--force"}, OptionStyle::Posix, Mode::Bad, "Onbekende optie: '--force'"},
        {{"--unattended", "C"}, OptionStyle::Posix, Mode::Bad, "Onbekend argument: 'C'"},
        {{"--drive", "C"}, OptionStyle::Posix, Mode::Bad, "Deze opties gelden alleen met --unattended."},
        {{"--no-proxy"}, OptionStyle::Posix, Mode::Bad, "Deze opties gelden alleen met --unattended."},
        {{"--log", "setup.log", "--proxy-user", "ann"},
         OptionStyle::Posix,
         Mode::Bad,
         "Deze opties gelden alleen met --unattended."},
        {{"/replace-data"}, OptionStyle::Windows, Mode::Bad, "Deze opties gelden alleen met --unattended."},
        {{"--log", "setup.log"}, OptionStyle::Posix, Mode::Windowed, ""}, // the window's run has a log too
        {{"/log=C:\\setup.log"}, OptionStyle::Windows, Mode::Windowed, ""},
        {{"--unattended", "--proxy", "host:80", "--no-proxy"},
         OptionStyle::Posix,
         Mode::Bad,
         "Deze opties sluiten elkaar uit: '--proxy', '--no-proxy'"},
        {{"/unattended", "/no-proxy", "/proxy=host:80"},
         OptionStyle::Windows,
         Mode::Bad,
         "Deze opties sluiten elkaar uit: '/proxy', '/no-proxy'"},
        {{"--unattended", "--proxy-user"},
         OptionStyle::Posix,
         Mode::Bad,
         "Deze optie vraagt een waarde: '--proxy-user'"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments, c.style);
        EXPECT_EQ(line.mode, c.mode) << (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_EQ(line.error, c.error);
    }
}

// The uninstall asks in a window unless it runs unattended; the repair never opens one. Each takes only what it uses.
TEST(CommandLine, UninstallAndRepair)
{
    const struct
    {
        std::vector<std::string> arguments;
        OptionStyle style;
        Mode mode;
        Action action;
        const char* error;
    } cases[] = {
        {{"/uninstall"}, OptionStyle::Windows, Mode::Windowed, Action::Uninstall, ""},
        {{"/uninstall", "/unattended"}, OptionStyle::Windows, Mode::Unattended, Action::Uninstall, ""},
        {{"--uninstall", "--drive", "D", "--log", "x.log"}, OptionStyle::Posix, Mode::Windowed, Action::Uninstall, ""},
        {{"--uninstall", "--unattended", "--drive=D"}, OptionStyle::Posix, Mode::Unattended, Action::Uninstall, ""},
        {{"/repair"}, OptionStyle::Windows, Mode::Unattended, Action::Repair, ""},
        {{"--repair", "--proxy", "host:80", "--proxy-user", "ann"},
         OptionStyle::Posix,
         Mode::Unattended,
         Action::Repair,
         ""},
        {{"/uninstall", "/repair"},
         OptionStyle::Windows,
         Mode::Bad,
         Action::Uninstall,
         "Deze opties sluiten elkaar uit: '/uninstall', '/repair'"},
        {{"--uninstall", "--unattended", "--data", "none"},
         OptionStyle::Posix,
         Mode::Bad,
         Action::Uninstall,
         "Deze optie geldt niet met --uninstall: '--data'"},
        {{"/uninstall", "/proxy=host:80"},
         OptionStyle::Windows,
         Mode::Bad,
         Action::Uninstall,
         "Deze optie geldt niet met /uninstall: '/proxy'"},
        {{"--repair", "--replace-data"},
         OptionStyle::Posix,
         Mode::Bad,
         Action::Repair,
         "Deze optie geldt niet met --repair: '--replace-data'"},
        {{"/repair", "/data-folder=E:\\SHOP"},
         OptionStyle::Windows,
         Mode::Bad,
         Action::Repair,
         "Deze optie geldt niet met /repair: '/data-folder'"},
        {{"--repair", "C"}, OptionStyle::Posix, Mode::Bad, Action::Repair, "Onbekend argument: 'C'"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments, c.style);
        EXPECT_EQ(line.mode, c.mode) << c.arguments.back();
        EXPECT_EQ(line.action, c.action) << c.arguments.back();
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.answers.repair, c.action == Action::Repair);
    }
}

TEST(CommandLine, UsageNamesEveryOptionInThePlatformsSpelling)
{
    const std::string posix = usageText(OptionStyle::Posix);
    const std::string windows = usageText(OptionStyle::Windows);
    for (const char* option : {"unattended", "uninstall", "repair", "drive", "proxy", "no-proxy", "proxy-user", "log",
                               "data", "data-folder", "replace-data", "help"}) {
        EXPECT_NE(posix.find(std::string("--") + option), std::string::npos) << option;
        EXPECT_NE(windows.find(std::string("/") + option), std::string::npos) << option;
    }
    EXPECT_NE(windows.find("/drive=LETTER"), std::string::npos);
}
