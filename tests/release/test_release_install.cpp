// The wizard with a release key built in, unattended, against a real static server: the signed release installs;
// a swapped archive, a flipped manifest byte, a missing manifest or a file that is not listed end the step with the
// file named, the offending file removed and nothing of it unpacked
#include "core/common/Settings.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/TinyProxy.h"
#include "support/UnattendedRun.h"
#include "tools/kestrun-release/ReleaseTool.h"
#include "wizard/Unattended.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;
using test::Outcome;
using test::unattended;

namespace {

// The fixture's release folder signed with the test key, as the maker would with kestrun-release.
void signRelease(const test::InstallFixture& machine)
{
    std::ostringstream out, err;
    const std::string folder = fs::path(machine.served("main.zip")).parent_path().string();
    ASSERT_EQ(tools::runReleaseTool({"sign", KESTRUN_TEST_RELEASE_SECRET, folder}, out, err), tools::kToolOk)
        << err.str();
}

} // namespace

TEST(ReleaseInstall, TheTestKeyIsBuiltIn)
{
    EXPECT_EQ(releaseKey(), KESTRUN_TEST_RELEASE_KEY);
}

TEST(ReleaseInstall, ASignedReleaseInstallsWithTheManifestFetchedFirstAndNotLeftBehind)
{
    test::InstallFixture machine;
    signRelease(machine);
    test::TinyProxy proxy;
    UnattendedAnswers answers;
    answers.proxyServer = "127.0.0.1";
    answers.proxyPort = proxy.port();
    const Outcome run = unattended(answers);
    EXPECT_EQ(run.exitCode, kExitFinished) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    EXPECT_EQ(test::readFile(machine.installed("DelZip179.dll")), "MZ sample engine");
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
    EXPECT_FALSE(fs::exists(machine.installed("release.manifest")));
    EXPECT_FALSE(fs::exists(machine.installed("DATA/release.manifest")));
    // the manifest once, before every other file
    const std::string log = proxy.log();
    const std::size_t manifestAt = log.find("velor07/release.manifest");
    ASSERT_NE(manifestAt, std::string::npos) << log;
    EXPECT_EQ(log.find("velor07/release.manifest", manifestAt + 1), std::string::npos) << log;
    EXPECT_LT(manifestAt, log.find("velor07/DelZip179.dll"));
}

TEST(ReleaseInstall, EveryRefusalEndsTheStepNamingTheFileAndUnpacksNothingOfIt)
{
    const struct
    {
        const char* what;
        std::function<void(test::InstallFixture&)> arrange;
        std::string message;
        std::vector<std::string> absent; // below the install folder
    } cases[] = {
        {"an archive swapped after signing",
         [](auto& machine) {
             signRelease(machine);
             test::makeZip(machine.served("main.zip"), {{"KORVINAX.EXE", "MZ evil"}}, archivePassword());
         },
         "Het bestand main.zip heeft niet de grootte die de ondertekende lijst van de uitgave vermeldt.\n",
         {"main.zip", "KORVINAX.EXE", "common.txt"}},
        {"the engine swapped for one of the same size",
         [](auto& machine) {
             signRelease(machine);
             test::writeFile(machine.served("DelZip179.dll"), "MZ sample engin!");
         },
         "De inhoud van het bestand DelZip179.dll komt niet overeen met de ondertekende lijst van de uitgave.\n",
         {"DelZip179.dll", "main.zip", "KORVINAX.EXE"}},
        {"a byte flipped in the manifest",
         [](auto& machine) {
             signRelease(machine);
             std::string manifest = test::readFile(machine.served("release.manifest"));
             manifest[100] = manifest[100] == '0' ? '1' : '0';
             test::writeFile(machine.served("release.manifest"), manifest);
         },
         "De handtekening van de lijst van de uitgave (release.manifest) is ongeldig.\n",
         {"release.manifest", "DelZip179.dll", "KORVINAX.EXE"}},
        {"the manifest missing",
         [](auto&) {},
         "De ondertekende lijst van de uitgave (release.manifest) kon niet worden opgehaald.\nHTTP/1.0 404",
         {"release.manifest", "release.manifest.part", "release.manifest.part.resume", "DelZip179.dll",
          "KORVINAX.EXE"}},
        {"a file not listed",
         [](auto& machine) {
             fs::rename(machine.served("upgrade.zip"), machine.dir / "upgrade.zip");
             signRelease(machine);
             fs::rename(machine.dir / "upgrade.zip", machine.served("upgrade.zip"));
         },
         "Het bestand upgrade.zip staat niet in de ondertekende lijst van de uitgave.\n",
         {"upgrade.zip", "release.manifest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::InstallFixture machine;
        c.arrange(machine);
        const Outcome run = unattended();
        EXPECT_EQ(run.exitCode, kExitNotFinished);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(fs::exists(machine.installed(name))) << name;
        EXPECT_FALSE(fs::exists(machine.desktopLink()));
    }
}
