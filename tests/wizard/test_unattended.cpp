// The unattended install end to end: the wizard's own flow with the command line's answers, against a real static
// server and a real proxy
#include "RecordingView.h"
#include "app/ProgramEntry.h"
#include "core/common/Settings.h"
#include "core/shelllink/ShellLink.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/TinyProxy.h"
#include "support/UnattendedRun.h"
#include "wizard/TfrmMain.h"
#include "wizard/Unattended.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;
using test::Outcome;
using test::unattended;

namespace {

// The whole program as started with these arguments, its standard streams captured.
Outcome program(const std::vector<std::string>& arguments,
               std::function<int(const UnattendedAnswers&)> runAnswered = nullptr)
{
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    app::WindowedProgram windowed{nullptr, [] { return 99; }, nullptr, std::move(runAnswered)};
    const int code = app::runProgram(arguments, OptionStyle::Posix, windowed);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

class Unattended : public ::testing::Test
{
protected:
    test::InstallFixture machine;
};

} // namespace

TEST_F(Unattended, InstallsEverythingAndEndsFinished)
{
    const Outcome run = program({"--unattended", "--drive", "c"});
    EXPECT_EQ(run.exitCode, kExitFinished);
    EXPECT_EQ(run.err, "");
    for (const char* line :
         {"Downloaden DelZip179.dll: 100%\n", "Downloaden main.zip: 100%\n", "Uitpakken main.zip: 100%\n",
          "Uitpakken upgrade.zip: 100%\n", "Uitpakken data.zip: 100%\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    TShellLink link;
    link.LinkFile = machine.desktopLink();
    link.Read();
    EXPECT_EQ(link.ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
}

TEST_F(Unattended, ThroughARealProxyIntoAnExistingDataSet)
{
    test::TinyProxy proxy;
    test::writeFile(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT", "shop");
    UnattendedAnswers answers;
    answers.proxyServer = "127.0.0.1";
    answers.proxyPort = proxy.port();
    answers.installData = false;
    answers.dataFolder = "C:\\SHOP";
    const Outcome run = unattended(answers);
    EXPECT_EQ(run.exitCode, kExitFinished) << run.err;
    EXPECT_NE(proxy.log().find("velor07/upgrade.zip"), std::string::npos) << proxy.log();
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
    EXPECT_FALSE(fs::exists(machine.dir / "drive_c/SHOP/DATA"));
}

// A run over an installation with the shop's data: without --replace-data the answer is No, nothing of the data
// changes and the question is on the error stream; with it the files replaced are kept in a dated backup folder.
TEST_F(Unattended, ExistingDataIsReplacedOnlyWhenAskedForAndThenKeptInABackup)
{
    ASSERT_EQ(program({"--unattended"}).exitCode, kExitFinished);
    test::writeFile(machine.installed("DATA/GLOBAL/WINKEL.DAT"), "my shop");
    fs::remove(machine.desktopLink());

    const std::string logFile = machine.dir / "setup.log";
    const Outcome asked = program({"--unattended", "--log", logFile});
    EXPECT_EQ(asked.exitCode, kExitNotFinished);
    const std::string start = "De map C:\\VELOR07\\DATA\\ bevat al gegevens.\n"
                              "Bestanden die vervangen zouden worden: 2\n"
                              "Bij Ja worden ze eerst bewaard in C:\\VELOR07\\DATA-backup-";
    // the run failed: the log's path comes last
    const std::string end =
        "\\\n\nWilt u de bestaande gegevens vervangen?\nGeef --replace-data om ze te vervangen.\n" + logFile + "\n";
    EXPECT_EQ(asked.err.substr(0, start.size()), start) << asked.err;
    EXPECT_TRUE(asked.err.ends_with(end)) << asked.err;
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "my shop");
    EXPECT_FALSE(fs::exists(machine.installed("DATA/data.zip")));
    EXPECT_FALSE(fs::exists(machine.desktopLink()));

    const Outcome replaced = program({"--unattended", "--replace-data"});
    EXPECT_EQ(replaced.exitCode, kExitFinished) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    const auto backups = test::entriesNamed(machine.installed(""), "DATA-backup-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::readFile(backups[0] + "/GLOBAL/WINKEL.DAT"), "my shop");
    EXPECT_EQ(test::readFile(backups[0] + "/ORDERS/1.dat"), "order");
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
}

// A download folder at an https:// address: the whole installation over TLS with the certificate checked.
TEST(UnattendedOverHttps, InstallsWhenTheCertificateIsTrustedAndStopsWhenNot)
{
    test::InstallFixture machine(test::InstallFixture::Transport::Https);
    const Outcome trusted = unattended({});
    EXPECT_EQ(trusted.exitCode, kExitFinished) << trusted.err;
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    EXPECT_TRUE(fs::exists(machine.desktopLink()));

    fs::remove_all(machine.installed(""));
    test::ScopedEnv nobodyTrusted("SSL_CERT_FILE", (machine.dir / "no-authority.pem").c_str());
    const Outcome untrusted = unattended({});
    EXPECT_EQ(untrusted.exitCode, kExitNotFinished);
    EXPECT_EQ(untrusted.err, "The certificate of 127.0.0.1 is not from a trusted authority.\n");
    EXPECT_FALSE(fs::exists(machine.installed("KORVINAX.EXE")));
}

// Every kind of failure ends with the message the box would have shown, and exit code 1.
TEST(UnattendedFailures, EndNotFinishedWithTheirMessage)
{
    const struct
    {
        const char* what;
        std::function<void(test::InstallFixture&)> arrange;
        UnattendedAnswers answers;
        std::string messageStart;
    } cases[] = {
        {"a missing archive", [](auto& machine) { fs::remove(machine.served("upgrade.zip")); }, {}, "HTTP/1.0 404"},
        {"a wrong password",
         [](auto& machine) {
             test::makeZip(machine.served("upgrade.zip"), {{"common.txt", "new"}}, "wrongpw ");
         },
         {},
         "Unzip Error:"},
        {"no marker file",
         [](auto&) {},
         {std::nullopt, std::nullopt, 0, false, std::string("C:\\NOWHERE")},
         "De opgegeven locatie bevat geen geldige gegevens.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::InstallFixture machine;
        c.arrange(machine);
        const Outcome run = unattended(c.answers);
        EXPECT_EQ(run.exitCode, kExitNotFinished);
        EXPECT_EQ(run.err.rfind(c.messageStart, 0), 0u) << run.err;
        if (c.messageStart == "HTTP/1.0 404") { // the error page is read only to be dropped: no progress of the file
            EXPECT_EQ(run.out.find("Downloaden upgrade.zip"), std::string::npos) << run.out;
        }
        EXPECT_FALSE(fs::exists(machine.desktopLink()));
    }
}

// A bad answer found once the log is open ends, like a failure, with the log's path; one the command line's
// reading refuses comes before any log.
TEST_F(Unattended, BadArgumentsEndWithTheUsage)
{
    const std::string logFile = machine.dir / "support.log";
    const Outcome drive = program({"--unattended", "--drive", "Q", "--log", logFile});
    EXPECT_EQ(drive.exitCode, kExitBadArguments);
    EXPECT_EQ(drive.err.rfind("Geen vaste schijf: Q:\n\nGebruik:", 0), 0u) << drive.err;
    EXPECT_TRUE(drive.err.ends_with("\n" + logFile + "\n")) << drive.err;
    const std::string log = test::readFile(logFile);
    EXPECT_NE(log.find("Answers: drive Q, not a fixed drive"), std::string::npos) << log;
    EXPECT_NE(log.find("End of the run, exit code 2"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(machine.installed("")));

    const Outcome port = program({"--unattended", "--proxy", "127.0.0.1:70000"});
    EXPECT_EQ(port.exitCode, kExitBadArguments);
    EXPECT_EQ(port.err.rfind("Geen geldige proxy (HOST:POORT, poort 0 tot 65535): '127.0.0.1:70000'\n\nGebruik:", 0),
              0u)
        << port.err;
    EXPECT_EQ(port.out, "");

    const Outcome help = program({"--help"});
    EXPECT_EQ(help.exitCode, kExitFinished);
    EXPECT_EQ(help.out.rfind("Gebruik: Setup --unattended", 0), 0u) << help.out;
    EXPECT_EQ(program({}).exitCode, 99); // no option: the window
}

// Where a run without a window has nowhere to show its text (Windows, started from Apps & features), a repair runs in
// the window with the answers of its command line; an install or a drive that is no fixed drive does not.
TEST(UnattendedRepair, WithNowhereToWriteItRunsInTheWindow)
{
    std::optional<UnattendedAnswers> given;
    const auto window = [&given](const UnattendedAnswers& answers) {
        given = answers;
        return 98;
    };
    EXPECT_EQ(program({"--repair", "--no-proxy"}, window).exitCode, 98);
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->repair);
    EXPECT_TRUE(given->noProxy);
    given.reset();
    EXPECT_EQ(program({"--repair", "--drive", "Q"}, window).exitCode, kExitBadArguments);
    EXPECT_FALSE(given);
}

// In a window the repair's pages pass as they are answered, and it ends on the finished page: Finish in front, Cancel
// gone, what was missing back.
TEST_F(Unattended, ARepairInAWindowEndsOnTheFinishedPage)
{
    ASSERT_EQ(program({"--unattended"}).exitCode, kExitFinished);
    std::filesystem::remove(machine.installed("KORVINAX.EXE"));
    UnattendedAnswers answers;
    answers.repair = true;
    answers.noProxy = true;
    const UnattendedAnswers taken = repairedAnswers(answers);
    test::RecordingView view;
    TfrmMain form(view);
    form.FormCreate();
    EXPECT_EQ(answerPages(form, taken), kExitFinished);

    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_EQ(form.buttonInFront(), Button::Finish);
    EXPECT_FALSE(form.cancelVisible());
    EXPECT_EQ(test::readFile(machine.installed("KORVINAX.EXE")), "MZ program");
}

namespace {

// The number of times text occurs in haystack.
std::size_t occurrences(const std::string& haystack, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
        ++count;
    return count;
}

// The last line of a text that ends with a line break.
std::string lastLine(const std::string& text)
{
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1, text.size() - start - 2);
}

} // namespace

// A failed run ends its error stream with its log's path; the log tells the helpdesk what happened, in order.
TEST_F(Unattended, AFailedRunTellsWhereItsLogIsAndTheLogWhatHappened)
{
    fs::rename(machine.served("upgrade.zip"), machine.dir / "upgrade.zip");
    const std::string logFile = machine.dir / "support.log";
    const Outcome run = program({"--unattended", "--log", logFile});
    EXPECT_EQ(run.exitCode, kExitNotFinished);
    EXPECT_EQ(lastLine(run.err), logFile) << run.err;
    const std::string log = test::readFile(logFile);
    std::size_t at = 0;
    for (const std::string& line :
         {std::string("Kestrun 07 Setup 1.0, unattended"),
          std::string("Build: download address http://download.kestrun.example/velor07/, release key built in: no"),
          std::string("(from the environment variable KESTRUN_DOWNLOAD_BASE)"), std::string("System: Linux "),
          std::string("Install folder: C:\\VELOR07\\ ("), std::string("Request: GET /velor07/main.zip HTTP/1.1 (to "),
          std::string("Answer: HTTP/1.0 200 OK"), std::string("Received "),
          std::string("Request: GET /velor07/upgrade.zip HTTP/1.1 (to 127.0.0.1:"),
          std::string("Answer: HTTP/1.0 404 File not found"), std::string("Page Abort"),
          std::string("Outcome: the installation is not finished"),
          std::string("Error box: HTTP/1.0 404 File not found"), std::string("End of the run, exit code 1")}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "'" << line << "' after " << at << " in\n" << log;
        at = found;
    }
    EXPECT_EQ(log.find(archivePassword()), std::string::npos) << log;

    // without --log: a new file in the temporary folder, named after the moment of the run
    test::TempDir temporary;
    test::ScopedEnv tmpdir("TMPDIR", temporary.path().c_str());
    const Outcome byDefault = program({"--unattended"});
    const std::string path = lastLine(byDefault.err);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(temporary.path()));
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("Kestrun07-Setup-")) << path;
    EXPECT_EQ(fs::path(path).filename().string().size(), std::string("Kestrun07-Setup-20240131-235959.log").size());
    EXPECT_NE(test::readFile(path).find("End of the run, exit code 1"), std::string::npos);

    // a log that cannot be made does not stop the run
    fs::remove_all(machine.installed(""));
    fs::rename(machine.dir / "upgrade.zip", machine.served("upgrade.zip"));
    const Outcome unwritable = program({"--unattended", "--log", machine.dir / "missing/support.log"});
    EXPECT_EQ(unwritable.exitCode, kExitFinished);
    EXPECT_EQ(unwritable.err, "Het logboek kan niet worden aangemaakt: " + machine.dir / "missing/support.log" + "\n");
}

// A proxy that asks for a login: the user of the command line with the password of the environment, tried once; the
// password appears nowhere, neither in the log nor in what the run prints.
TEST_F(Unattended, ThroughAProxyWithALoginThePasswordNeverAppears)
{
    test::TinyProxy proxy({}, "ann", "s3cret");
    const std::string proxyArgument = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string logFile = machine.dir / "support.log";
    {
        test::ScopedEnv password("KESTRUN_PROXY_PASSWORD", "s3cret");
        const Outcome run =
            program({"--unattended", "--proxy", proxyArgument, "--proxy-user", "ann", "--log", logFile});
        EXPECT_EQ(run.exitCode, kExitFinished) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(proxy.log().find("velor07/data.zip"), std::string::npos) << proxy.log();
        const std::string log = test::readFile(logFile);
        EXPECT_EQ(occurrences(log, "Proxy login asked for " + proxyArgument), 1u) << log;
        EXPECT_NE(log.find("Proxy login given for the user ann"), std::string::npos) << log;
        EXPECT_NE(log.find("/velor07/data.zip HTTP/1.1 (through the proxy " + proxyArgument +
                           ", with the proxy login of ann)"),
                  std::string::npos)
            << log;
        for (const std::string& text : {log, run.out, run.err})
            for (const char* secret : {"s3cret", "YW5uOnMzY3JldA", "Proxy-Authorization"})
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    }
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        const char* password;
        std::string err;
    } refusals[] = {
        {"a wrong password",
         {"--unattended", "--proxy", proxyArgument, "--proxy-user", "ann"},
         "wrong",
         "De proxyserver weigert de gebruikersnaam of het wachtwoord: " + proxyArgument +
             "\nHTTP/1.0 401 Unauthorized\n"},
        {"no user",
         {"--unattended", "--proxy", proxyArgument},
         "s3cret",
         "De proxyserver vraagt een gebruikersnaam en een wachtwoord: " + proxyArgument +
             "\nGeef de gebruikersnaam met de optie --proxy-user en het wachtwoord in de omgevingsvariabele "
             "KESTRUN_PROXY_PASSWORD.\nHTTP/1.0 407 Proxy Authentication Required\n"},
        {"no password", // never an empty one in its place
         {"--unattended", "--proxy", proxyArgument, "--proxy-user", "ann"},
         nullptr,
         "De proxyserver vraagt een gebruikersnaam en een wachtwoord: " + proxyArgument +
             "\nGeef de gebruikersnaam met de optie --proxy-user en het wachtwoord in de omgevingsvariabele "
             "KESTRUN_PROXY_PASSWORD.\nHTTP/1.0 407 Proxy Authentication Required\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        test::ScopedEnv password("KESTRUN_PROXY_PASSWORD", refusal.password);
        std::vector<std::string> arguments = refusal.arguments;
        arguments.insert(arguments.end(), {"--log", logFile});
        const Outcome run = program(arguments);
        EXPECT_EQ(run.exitCode, kExitNotFinished);
        EXPECT_EQ(run.err, refusal.err + logFile + "\n");
        if (refusal.password) {
            EXPECT_EQ(test::readFile(logFile).find(refusal.password), std::string::npos);
        }
    }
}

// The proxy the environment names is used unless no_proxy exempts the server or the command line says otherwise.
TEST(UnattendedSystemProxy, TheEnvironmentsProxyUnlessExemptedOrOverruled)
{
    test::InstallFixture machine;
    test::TinyProxy systems;
    test::TinyProxy given;
    const std::string systemsAddress = "http://127.0.0.1:" + std::to_string(systems.port()) + "/";
    test::ScopedEnv httpProxy("http_proxy", systemsAddress.c_str());
    const struct
    {
        const char* what;
        const char* noProxy;
        UnattendedAnswers answers;
        std::size_t systemsRequests;
        std::size_t givenRequests;
    } cases[] = {
        {"the system's", nullptr, {}, 4, 0},
        {"no_proxy names the server", "localhost,127.0.0.1", {}, 0, 0},
        {"no_proxy names another host", "localhost", {}, 4, 0},
        {"--no-proxy", nullptr, {.noProxy = true}, 0, 0},
        {"--proxy", nullptr, {.proxyServer = std::string("127.0.0.1"), .proxyPort = given.port()}, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedEnv noProxy("no_proxy", c.noProxy);
        fs::remove_all(machine.installed(""));
        const std::size_t systemsBefore = occurrences(systems.log(), "velor07/");
        const std::size_t givenBefore = occurrences(given.log(), "velor07/");
        const Outcome run = unattended(c.answers);
        EXPECT_EQ(run.exitCode, kExitFinished) << run.err;
        EXPECT_EQ(occurrences(systems.log(), "velor07/") - systemsBefore, c.systemsRequests);
        EXPECT_EQ(occurrences(given.log(), "velor07/") - givenBefore, c.givenRequests);
    }
}
