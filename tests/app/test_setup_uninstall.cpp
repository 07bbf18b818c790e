// The real Setup program installs, keeps a copy of itself in the install folder, and that copy removes the
// installation again: the program's files, the shortcut and the folders they leave empty, never the shop's data or a
// file the user changed or added
#include "core/sync/InstallRecord.h"
#include "support/InstallFixture.h"
#include "support/RecordedFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;

namespace {

std::string run(const std::vector<std::string>& command, const std::string& output, int& code)
{
    std::string line;
    for (const std::string& argument : command)
        line += shellQuote(argument) + " ";
    code = runCommand(line + ">" + shellQuote(output) + " 2>&1");
    return readFile(output);
}

// Installs (by default with the data set in the install folder), then records what the two archives wrote with what
// the run recorded of Setup's files.
void install(InstallFixture& machine, const std::vector<std::string>& answers = {})
{
    std::vector<std::string> command{KESTRUN_SETUP_PROGRAM, "--unattended", "--drive", "C"};
    command.insert(command.end(), answers.begin(), answers.end());
    int code = 0;
    const std::string out = run(command, machine.dir / "install.log", code);
    ASSERT_EQ(code, 0) << out;
    sync::RecordReading reading = sync::readInstallRecord(machine.installed(""));
    ASSERT_TRUE(reading.ok()) << reading.problem;
    auto& groups = reading.record.archives;
    std::erase_if(groups, [](const sync::RecordedArchive& group) { return group.name != "Setup"; });
    groups.insert(groups.begin(), {{"main.zip",
                                    sync::ContentCheck::Sha256,
                                    {recordedFile("KORVINAX.EXE", "MZ program"), recordedFile("HELP/index.txt", "help"),
                                     recordedFile("common.txt", "old")}},
                                   {"upgrade.zip", sync::ContentCheck::Sha256, {recordedFile("common.txt", "new")}}});
    ASSERT_TRUE(sync::saveInstallRecord(machine.installed(""), reading.record));
}

} // namespace

TEST(SetupUninstall, TheCopyInTheInstallFolderRemovesWhatTheInstallationWroteAndNothingElse)
{
    InstallFixture machine;
    install(machine);
    const std::string copy = machine.installed(fs::path(KESTRUN_SETUP_PROGRAM).filename());
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_TRUE(fs::exists(machine.desktopLink()));
    writeFile(machine.installed("HELP/index.txt"), "my own notes on the help"); // changed by the user
    writeFile(machine.installed("prices.txt"), "added by the user");

    int code = 0;
    const std::string out = run({copy, "--uninstall", "--unattended"}, machine.dir / "uninstall.log", code);
    EXPECT_EQ(code, 0) << out;
    const struct
    {
        const char* path;
        const char* content; // nullptr: removed
    } table[] = {
        {"KORVINAX.EXE", nullptr},
        {"common.txt", nullptr},
        {"DelZip179.dll", nullptr},
        {"kestrun-install.record", nullptr},
        {"locale", nullptr}, // the catalogues' folders, empty once they are gone
        {"HELP/index.txt", "my own notes on the help"},
        {"prices.txt", "added by the user"},
        {"DATA/GLOBAL/WINKEL.DAT", "shop"}, // the data set, byte for byte
        {"DATA/ORDERS/1.dat", "order"},
    };
    for (const auto& row : table) {
        if (row.content)
            EXPECT_EQ(readFile(machine.installed(row.path)), row.content) << row.path;
        else
            EXPECT_FALSE(fs::exists(machine.installed(row.path))) << row.path;
    }
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(machine.desktopLink()));
    EXPECT_NE(out.find("Bewaard in C:\\VELOR07\\: ARTIKELS, DATA, HELP, prices.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("C:\\VELOR07\\HELP\\index.txt"), std::string::npos) << out;
}

TEST(SetupUninstall, AnInstallationWithItsDataElsewhereLeavesNoFolder)
{
    InstallFixture machine;
    writeFile(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT", "shop");
    install(machine, {"--data", "none", "--data-folder", "C:\\SHOP"});
    // the installing program is not the copy: it names the install folder by its drive
    int code = 0;
    std::string out = run({KESTRUN_SETUP_PROGRAM, "--uninstall", "--unattended", "--drive", "C"},
                          machine.dir / "uninstall.log", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(fs::exists(machine.installed(""))) << out;
    EXPECT_EQ(readFile(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT"), "shop");
    // nothing left to remove
    out = run({KESTRUN_SETUP_PROGRAM, "--uninstall", "--unattended", "--drive", "C"}, machine.dir / "again.log", code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("Er is geen installatie van Kestrun 07 in C:\\VELOR07\\."), std::string::npos) << out;
}

TEST(SetupRepair, TheCopyBringsBackAMissingProgramFile)
{
    InstallFixture machine;
    install(machine);
    fs::remove(machine.installed("KORVINAX.EXE"));
    writeFile(machine.installed("GLOBAL/WINKEL.DAT"), "the shop's own");
    int code = 0;
    const std::string copy = machine.installed(fs::path(KESTRUN_SETUP_PROGRAM).filename());
    const std::string out = run({copy, "--repair"}, machine.dir / "repair.log", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(readFile(machine.installed("KORVINAX.EXE")), "MZ program");
    EXPECT_EQ(readFile(machine.installed("GLOBAL/WINKEL.DAT")), "the shop's own"); // no data step
}

// A folder of the install folder that a local user replaced by a link elsewhere: the catalogue Setup keeps beside its
// copy is not written through it (the installation goes on without the copy and its entry).
TEST(SetupCopy, NothingIsWrittenThroughALinkInTheInstallFolder)
{
    InstallFixture machine;
    fs::create_directories(machine.dir / "elsewhere");
    fs::create_directories(machine.installed(""));
    fs::create_directory_symlink(machine.dir / "elsewhere", machine.installed("locale"));
    int code = 0;
    const std::string out =
        run({KESTRUN_SETUP_PROGRAM, "--unattended", "--drive", "C"}, machine.dir / "install.log", code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(fs::is_empty(machine.dir / "elsewhere"));
    EXPECT_EQ(readFile(machine.installed("KORVINAX.EXE")), "MZ program");
}
