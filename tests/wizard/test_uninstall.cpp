// The removal of an installation through the view: its question (No changes nothing), the plan over the record, and
// the entry the system lists
#include "RecordingView.h"
#include "core/archive/Crc32.h"
#include "core/common/Settings.h"
#include "support/RecordedFile.h"
#include "support/TempDir.h"
#include "wizard/Registration.h"
#include "wizard/Uninstall.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;
using kestrun::test::recordedFile;

namespace {

sync::InstallRecord twoArchives()
{
    return {0,
            {{"main.zip",
              sync::ContentCheck::Sha256,
              {recordedFile("PROG.EXE", "program"), recordedFile("a/b.txt", "old")}},
             {"upgrade.zip", sync::ContentCheck::Sha256, {recordedFile("A/B.TXT", "newer")}}}};
}

} // namespace

TEST(Uninstall, EachRecordedPathOnceAsItsLastArchiveLeftIt)
{
    const std::vector<FinalFile> files = finalFiles(twoArchives());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].file.path, "A/B.TXT");
    EXPECT_EQ(files[1].file.size, 5u);
    EXPECT_EQ(installedBytes(twoArchives()), 12u);
}

TEST(Uninstall, ThePlanRemovesOnlyFilesAsRecorded)
{
    const auto installed = [](const std::string& path, sync::ContentCheck, std::uint64_t) {
        std::optional<sync::FileState> state;
        if (path == "PROG.EXE")
            state = sync::FileState{7, recordedFile(path, "program").sha256, 0};
        else if (path == "A/B.TXT")
            state = sync::FileState{5, recordedFile(path, "mine!").sha256, 0}; // same size, changed by the user
        return state;
    };
    const UninstallPlan plan = planUninstall(twoArchives(), installed);
    EXPECT_EQ(plan.remove, std::vector<std::string>{"PROG.EXE"});
    EXPECT_EQ(plan.changed, std::vector<std::string>{"A/B.TXT"});
}

// A record of CRC-32 values (a build without a release key) tells a file the user changed at the same size too: it
// is kept and named.
TEST(Uninstall, ARecordOfCrcValuesKeepsAFileChangedAtTheSameSize)
{
    const auto crcFile = [](const std::string& path, const std::string& content) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
        return sync::RecordedFile{path, content.size(), {}, archive::continueCrc32(0, bytes, content.size())};
    };
    test::TempDir dir;
    const std::string folder = dir / "VELOR07/";
    test::writeFile(folder + "PROG.EXE", "program");
    test::writeFile(folder + "NOTES.TXT", "mine"); // installed as "note"
    ASSERT_TRUE(sync::saveInstallRecord(
        folder, {0, {{"main.zip", sync::ContentCheck::Crc32,
                      {crcFile("PROG.EXE", "program"), crcFile("NOTES.TXT", "note")}}}}));

    test::RecordingView view;
    EXPECT_EQ(removeInstallation(view, folder, false), 0);
    EXPECT_FALSE(fs::exists(folder + "PROG.EXE"));
    EXPECT_EQ(test::readFile(folder + "NOTES.TXT"), "mine");
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("Gewijzigd sinds de installatie, dus bewaard: " + folder + "NOTES.TXT"),
              std::string::npos)
        << view.errors[0];
}

TEST(Uninstall, TheQuestionAnsweredNoChangesNothingAndYesRemoves)
{
    test::TempDir dir;
    const std::string folder = dir / "VELOR07/";
    test::writeFile(folder + "PROG.EXE", "program");
    test::writeFile(folder + "a/b.txt", "newer");
    ASSERT_TRUE(sync::saveInstallRecord(folder, twoArchives()));

    test::RecordingView view;
    EXPECT_EQ(removeInstallation(view, folder, true), 1);
    ASSERT_EQ(view.dataQuestions.size(), 1u); // the box with No as its default
    EXPECT_EQ(view.dataQuestions[0], "Wilt u Kestrun 07 verwijderen uit " + folder +
                                         "?\rDe gegevens en de bestanden die u zelf hebt gewijzigd of toegevoegd, "
                                         "blijven bewaard.");
    EXPECT_TRUE(fs::exists(folder + "PROG.EXE"));
    EXPECT_TRUE(fs::exists(folder + std::string(sync::kInstallRecordName)));

    view.answerDataQuestion = [](const std::string&) { return true; };
    EXPECT_EQ(removeInstallation(view, folder, true), 0);
    EXPECT_FALSE(fs::exists(folder));                                              // nothing else was in it
    EXPECT_EQ(view.errors, std::vector<std::string>{"Kestrun 07 is verwijderd."}); // the outcome, in its box
}

// A file that cannot be removed keeps the record (and the system's entry): a second run, once the file can go,
// finishes the removal instead of finding no installation.
TEST(Uninstall, AFileThatCannotBeRemovedLeavesTheRecordForTheNextRun)
{
    test::TempDir dir;
    const std::string folder = dir / "VELOR07/";
    test::writeFile(folder + "PROG.EXE", "program");
    test::writeFile(folder + "a/b.txt", "newer");
    ASSERT_TRUE(sync::saveInstallRecord(folder, twoArchives()));
    const std::string held = test::shellQuote(folder + "PROG.EXE");
    if (test::runCommand("chattr +i " + held + " 2>/dev/null") != 0)
        GTEST_SKIP() << "this file system has no immutable files";
    struct Release
    {
        std::string file;
        ~Release()
        {
            test::runCommand("chattr -i " + file + " 2>/dev/null");
        }
    } release{held};

    test::RecordingView first;
    EXPECT_EQ(removeInstallation(first, folder, false), 1);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_NE(first.errors[0].find("Konden niet worden verwijderd: " + folder + "PROG.EXE"), std::string::npos)
        << first.errors[0];
    EXPECT_TRUE(fs::exists(folder + std::string(sync::kInstallRecordName)));
    EXPECT_FALSE(fs::exists(folder + "a/b.txt"));

    test::runCommand("chattr -i " + held);
    test::RecordingView second;
    EXPECT_EQ(removeInstallation(second, folder, false), 0);
    EXPECT_EQ(second.errors, std::vector<std::string>{"Kestrun 07 is verwijderd."});
    EXPECT_FALSE(fs::exists(folder));
}

// A folder of the installation replaced by a link (the folder is open to every local user) is no way out: nothing
// through it is removed, it is named, and the record stays for a run once the link is gone.
TEST(Uninstall, NothingIsRemovedThroughAFolderThatIsALink)
{
    test::TempDir dir;
    const std::string folder = dir / "VELOR07/";
    test::writeFile(folder + "PROG.EXE", "program");
    test::writeFile(dir / "elsewhere/b.txt", "newer");
    fs::create_directory_symlink(dir / "elsewhere", folder + "a");
    ASSERT_TRUE(sync::saveInstallRecord(folder, twoArchives()));

    test::RecordingView view;
    EXPECT_EQ(removeInstallation(view, folder, false), 1);
    EXPECT_EQ(test::readFile(dir / "elsewhere/b.txt"), "newer");
    EXPECT_FALSE(fs::exists(folder + "PROG.EXE"));
    EXPECT_TRUE(fs::exists(folder + std::string(sync::kInstallRecordName)));
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("Niet verwijderd, want een map op de weg ernaartoe is een koppeling: " + folder +
                                  "A\\B.TXT"),
              std::string::npos)
        << view.errors[0];
}

TEST(Registration, TheEntryNamesTheProgramItsSizeAndItsCommands)
{
    sync::InstallRecord record = twoArchives();
    record.release = 42;
    record.archives[0].files.push_back({"big.dat", 2048 * 1024 + 1, {}, 0});
    std::tm day{};
    day.tm_year = 2026 - 1900, day.tm_mon = 11, day.tm_mday = 15, day.tm_hour = 12;
    const platform::UninstallEntry entry = uninstallEntryFor("C:\\VELOR07\\", "Setup.exe", record, std::mktime(&day));
    EXPECT_EQ(entry.key, "Kestrun07");
    EXPECT_EQ(entry.displayName, "Kestrun 07");
    EXPECT_EQ(entry.displayVersion, programVersion() + ".42");
    EXPECT_EQ(entry.publisher, "Kestrun");
    EXPECT_EQ(entry.installLocation, "C:\\VELOR07\\");
    EXPECT_EQ(entry.displayIcon, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(entry.estimatedSizeKiB, 2049u); // 2 MiB and 13 bytes, rounded up
    EXPECT_EQ(entry.installDate, "20261215");
    EXPECT_EQ(entry.uninstallString, "\"C:\\VELOR07\\Setup.exe\" /uninstall");
    EXPECT_EQ(entry.quietUninstallString, "\"C:\\VELOR07\\Setup.exe\" /uninstall /unattended");
    EXPECT_EQ(entry.modifyPath, "\"C:\\VELOR07\\Setup.exe\" /repair");
    EXPECT_TRUE(entry.noRepair);
    EXPECT_FALSE(entry.noModify);
    record.release = 0;
    EXPECT_EQ(uninstallEntryFor("C:\\VELOR07\\", "Setup.exe", record, 0).displayVersion, programVersion());
}
