// The unattended install end to end: the wizard's own flow with the command line's answers, against a real static
// server and a real proxy
#include "app/ProgramEntry.h"
#include "core/shelllink/ShellLink.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/TinyProxy.h"
#include "wizard/Unattended.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;

namespace {

struct Outcome
{
    int exitCode;
    std::string out;
    std::string err;
};

Outcome unattended(const UnattendedAnswers& answers)
{
    std::ostringstream out, err;
    const int code = runUnattended(answers, out, err);
    return {code, out.str(), err.str()};
}

// The whole program as started with these arguments, its standard streams captured.
Outcome program(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    app::WindowedProgram windowed{nullptr, [] { return 99; }};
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

    const Outcome asked = program({"--unattended"});
    EXPECT_EQ(asked.exitCode, kExitNotFinished);
    const std::string start = "De map C:\\VELOR07\\DATA\\ bevat al gegevens.\n"
                              "Bestanden die vervangen zouden worden: 2\n"
                              "Bij Ja worden ze eerst bewaard in C:\\VELOR07\\DATA-backup-";
    const std::string end = "\\\n\nWilt u de bestaande gegevens vervangen?\nGeef --replace-data om ze te vervangen.\n";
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

TEST_F(Unattended, BadArgumentsEndWithTheUsage)
{
    const Outcome drive = program({"--unattended", "--drive", "Q"});
    EXPECT_EQ(drive.exitCode, kExitBadArguments);
    EXPECT_EQ(drive.err.rfind("Geen vaste schijf: Q:\n\nGebruik:", 0), 0u) << drive.err;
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
