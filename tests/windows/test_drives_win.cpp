// Fixed drives on Windows, checked against the drives of the Wine prefix the tests run in
#include "core/platform/Drives.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using namespace kestrun::platform;

namespace {

std::string letters(const std::vector<Drive>& drives)
{
    std::string result;
    for (const Drive& drive : drives)
        result += drive.letter;
    return result;
}

// The letter of the drive the test script marked as a CD-ROM in the prefix, or 0 when there is none.
char cdromLetter()
{
    const char* letter = std::getenv("KESTRUN_WINE_CDROM");
    return letter && *letter ? letter[0] : 0;
}

// Changes the current folder for the life of the object.
class CurrentFolder
{
public:
    explicit CurrentFolder(const char* folder)
    {
        GetCurrentDirectoryA(sizeof m_old, m_old);
        m_changed = SetCurrentDirectoryA(folder) != 0;
    }
    ~CurrentFolder()
    {
        SetCurrentDirectoryA(m_old);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool changed() const
    {
        return m_changed;
    }

private:
    char m_old[MAX_PATH + 1] = {};
    bool m_changed = false;
};

} // namespace

TEST(WindowsDrives, FixedDrivesOnlyInLetterOrderWithTheirRoots)
{
    const char cdrom = cdromLetter();
    if (!cdrom)
        GTEST_SKIP() << "no CD-ROM drive set up in the Wine prefix (scripts/test-windows sets KESTRUN_WINE_CDROM)";
    const std::string cdromRoot{cdrom, ':', '\\'};
    ASSERT_EQ(GetDriveTypeA(cdromRoot.c_str()), static_cast<UINT>(DRIVE_CDROM)) << "the prefix's D: is a CD-ROM";
    ASSERT_NE(GetLogicalDrives() & (1u << (cdrom - 'A')), 0u) << "the CD-ROM drive is a logical drive";

    const auto drives = fixedDrives();
    EXPECT_EQ(letters(drives), "CZ");
    for (const Drive& drive : drives)
        EXPECT_EQ(drive.root, std::string({drive.letter, ':', '\\'}));
}

TEST(WindowsDrives, CurrentDriveIsTheFixedDriveOfTheCurrentFolder)
{
    {
        const CurrentFolder folder("C:\\");
        ASSERT_TRUE(folder.changed());
        EXPECT_EQ(currentDriveLetter(), 'C');
    }
    {
        const CurrentFolder folder("z:\\tmp");
        ASSERT_TRUE(folder.changed());
        EXPECT_EQ(currentDriveLetter(), 'Z');
    }
    if (const char cdrom = cdromLetter()) {
        const std::string root{cdrom, ':', '\\'};
        const CurrentFolder folder(root.c_str());
        ASSERT_TRUE(folder.changed());
        EXPECT_EQ(currentDriveLetter(), 0) << "a CD-ROM is no fixed drive";
    }
}
