// The removal of an installation through the view: its question (No changes nothing), the plan over the record, and
// the entry the system lists
#include "RecordingView.h"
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
