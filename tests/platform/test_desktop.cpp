// The desktop folder on Linux
#include "core/platform/DesktopFolder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrun;

TEST(DesktopFolder, XdgUserDirsWinThenDesktopThenNothing)
{
    test::TempDir home;
    test::ScopedEnv homeEnv("HOME", home.path().c_str());
    test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);

    auto lookup = platform::desktopFolder();
    EXPECT_TRUE(lookup.keyOpened);
    EXPECT_EQ(lookup.folder, "");

    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(platform::desktopFolder().folder, home / "Desktop");

    test::writeFile(home / ".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n");
    EXPECT_EQ(platform::desktopFolder().folder, home / "Bureaublad");

    test::writeFile(home / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    test::ScopedEnv other("XDG_CONFIG_HOME", (home / "cfg").c_str());
    EXPECT_EQ(platform::desktopFolder().folder, "/srv/desk");
}
