// The uninstall's question in the Win32 boxes, driven by window messages: No (the default, Enter) changes nothing, Yes
// removes the installation and the outcome box says what it kept
#include "BoxAnswerer.h"
#include "core/sync/InstallRecord.h"
#include "support/RecordedFile.h"
#include "support/TempDir.h"
#include "win32/FormWindow.h"
#include "wizard/Uninstall.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;

TEST(Win32Uninstall, TheQuestionWithNoAsItsDefaultThenYes)
{
    const std::string folder = "C:\\kestrun-uninstall\\VELOR07\\";
    std::error_code ignored;
    fs::remove_all("C:\\kestrun-uninstall", ignored);
    writeFile(folder + "KORVINAX.EXE", "program");
    writeFile(folder + "DATA\\GLOBAL\\WINKEL.DAT", "shop");
    ASSERT_TRUE(sync::saveInstallRecord(
        folder, {0, {{"main.zip", sync::ContentCheck::Sha256, {recordedFile("KORVINAX.EXE", "program")}}}}));
    win32::FormWindow boxes; // never shown, as the uninstall uses it

    SeenWinBox seen;
    {
        BoxAnswerer enter(seen, [](HWND box) { pressKey(box, VK_RETURN); });
        EXPECT_EQ(wizard::removeInstallation(boxes, folder, true), 1);
    }
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.defaultId, IDNO);
    EXPECT_NE(seen.text.find("Wilt u Kestrun 07 verwijderen uit C:\\kestrun-uninstall\\VELOR07\\?"), std::string::npos)
        << seen.text;
    EXPECT_TRUE(fs::exists(folder + "KORVINAX.EXE"));

    SeenWinBox outcome;
    {
        BoxAnswerer yes(
            outcome, [](HWND box) { clickBoxButton(box, GetDlgItem(box, IDYES) ? IDYES : IDOK); }, true);
        EXPECT_EQ(wizard::removeInstallation(boxes, folder, true), 0);
    }
    EXPECT_EQ(outcome.count, 2); // the question, then what was kept
    EXPECT_NE(outcome.text.find("Bewaard in C:\\kestrun-uninstall\\VELOR07\\: DATA"), std::string::npos)
        << outcome.text;
    EXPECT_FALSE(fs::exists(folder + "KORVINAX.EXE"));
    EXPECT_EQ(readFile(folder + "DATA\\GLOBAL\\WINKEL.DAT"), "shop");
    fs::remove_all("C:\\kestrun-uninstall", ignored);
}
