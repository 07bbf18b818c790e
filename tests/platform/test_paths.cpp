// Windows-form paths on the drives of a Wine prefix
#include "core/platform/Drives.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::platform;

namespace {

// A Wine prefix with drive_c as C:, a second folder as D:, "/" as Z:, a dangling E: and a raw device entry.
class WinePrefix : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "prefix/dosdevices");
        fs::create_directories(dir / "prefix/drive_c");
        fs::create_directories(dir / "data");
        fs::create_directory_symlink("../drive_c", dir / "prefix/dosdevices/c:");
        fs::create_directory_symlink(dir / "data", dir / "prefix/dosdevices/d:");
        fs::create_directory_symlink("/", dir / "prefix/dosdevices/z:");
        fs::create_directory_symlink(dir / "missing", dir / "prefix/dosdevices/e:");
        fs::create_symlink("/dev/null", dir / "prefix/dosdevices/c::");
        driveC = fs::canonical(dir / "prefix").string() + "/drive_c";
    }

    test::TempDir dir;
    test::ScopedEnv prefix{"WINEPREFIX", (dir / "prefix").c_str()};
    std::string driveC;
};

} // namespace

TEST(Paths, DelimiterAndFolderPart)
{
    EXPECT_EQ(includeTrailingPathDelimiter("C:\\VELOR07"), "C:\\VELOR07\\");
    EXPECT_EQ(includeTrailingPathDelimiter("C:\\VELOR07\\"), "C:\\VELOR07\\");
    EXPECT_EQ(includeTrailingPathDelimiter("/home/ann/data/"), "/home/ann/data/");
    EXPECT_EQ(includeTrailingPathDelimiter(""), "\\");
    EXPECT_EQ(extractFilePath("C:\\VELOR07\\main.zip"), "C:\\VELOR07\\");
    EXPECT_EQ(extractFilePath("/tmp/x/main.zip"), "/tmp/x/");
    EXPECT_EQ(extractFilePath("C:main.zip"), "C:");
    EXPECT_EQ(extractFilePath("main.zip"), "");
}

TEST_F(WinePrefix, FixedDrivesAreTheFolderEntriesInLetterOrder)
{
    const auto drives = fixedDrives();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, driveC);
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[2].letter, 'Z');
    EXPECT_EQ(drives[2].root, "/");
}

TEST_F(WinePrefix, WindowsPathsMapOntoDriveRoots)
{
    const struct
    {
        const char* path;
        std::string native;
    } cases[] = {
        {"C:\\VELOR07\\", driveC + "/VELOR07/"},
        {"c:\\VELOR07\\main.zip", driveC + "/VELOR07/main.zip"},
        {"D:\\", fs::canonical(dir / "data").string() + "/"},
        {"Z:\\tmp", "/tmp"},
        {"E:\\VELOR07\\", ""},
        {"Q:\\x", ""},
        {"?:\\VELOR07\\", ""},
        {"\\\\server\\share", ""},
        {"/srv/data\\DATA\\data.zip", "/srv/data/DATA/data.zip"},
        {"relative\\x", "relative/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toNative(c.path), c.native) << c.path;
}

TEST_F(WinePrefix, RootedPathsUseTheDriveOfTheCurrentFolder)
{
    const auto old = fs::current_path();
    fs::create_directories(driveC + "/work");
    fs::current_path(driveC + "/work");
    EXPECT_EQ(currentDriveLetter(), 'C');
    EXPECT_EQ(toNative("\\DATA\\"), driveC + "/DATA/");
    fs::current_path("/");
    EXPECT_EQ(currentDriveLetter(), 'Z');
    EXPECT_EQ(toNative("\\tmp"), "/tmp");
    fs::current_path(old);
}

TEST_F(WinePrefix, NativePathsInsideADriveShowInDriveForm)
{
    EXPECT_EQ(toWindowsForm(driveC + "/VELOR07"), "C:\\VELOR07");
    EXPECT_EQ(toWindowsForm(driveC), "C:\\");
    EXPECT_EQ(toWindowsForm("/usr/share"), "Z:\\usr\\share");
    EXPECT_EQ(toWindowsForm("relative"), "relative");
}

TEST(Drives, WithoutAPrefixTheHomeFolderIsDriveC)
{
    test::TempDir home;
    test::ScopedEnv homeEnv("HOME", home.path().c_str());
    test::ScopedEnv prefix("WINEPREFIX", nullptr);
    const auto drives = fixedDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, home.path());
    EXPECT_EQ(toNative("C:\\VELOR07\\"), home.path() + "/VELOR07/");
}

TEST_F(WinePrefix, FileChecksTellFilesFromFolders)
{
    test::writeFile(driveC + "/GLOBAL/WINKEL.DAT", "x");
    fs::create_directories(driveC + "/OTHER/GLOBAL/WINKEL.DAT");
    EXPECT_TRUE(fileExists("C:\\GLOBAL\\WINKEL.DAT"));
    EXPECT_FALSE(fileExists("C:\\OTHER\\GLOBAL\\WINKEL.DAT"));
    EXPECT_TRUE(directoryExists("C:\\OTHER\\GLOBAL\\WINKEL.DAT"));
    EXPECT_TRUE(forceDirectories("C:\\A\\B\\C"));
    EXPECT_TRUE(fs::is_directory(driveC + "/A/B/C"));
    EXPECT_FALSE(forceDirectories("Q:\\A"));
    EXPECT_TRUE(deleteFile("C:\\GLOBAL\\WINKEL.DAT"));
    EXPECT_FALSE(deleteFile("C:\\GLOBAL\\WINKEL.DAT"));
}

TEST(Paths, ExecutableFolderHoldsTheRunningProgram)
{
    const std::string folder = executableFolder();
    EXPECT_TRUE(fs::is_regular_file(folder + "/test_platform") || fs::is_regular_file(folder + "/test_platform.exe"))
        << folder;
}
