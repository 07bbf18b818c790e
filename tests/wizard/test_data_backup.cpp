// The backup of the shop's data before a data set replaces it: its dated folder, its copies, its failure
#include "core/common/Exceptions.h"
#include "support/TempDir.h"
#include "wizard/DataBackup.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;

TEST(DataBackup, TheFolderIsNamedAfterTheLocalTime)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 15;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_EQ(dataBackupFolder("C:\\SHOP", when), "C:\\SHOP\\DATA-backup-20261215-101500\\");
    EXPECT_EQ(dataBackupFolder("C:\\SHOP\\", when), "C:\\SHOP\\DATA-backup-20261215-101500\\");
}

// The backup mirrors the folder it was taken from, times kept, so that its contents can be copied back as they are;
// a second backup under a name already taken gets a folder of its own.
TEST(DataBackup, CopiesEachFileWithItsFolderIntoAFolderOfItsOwn)
{
    test::TempDir dir;
    test::writeFile(dir / "DATA/GLOBAL/WINKEL.DAT", "shop");
    test::writeFile(dir / "DATA/ORDERS/2026/1.dat", "order");
    test::writeFile(dir / "DATA/ORDERS/2026/2.dat", "not asked for");
    fs::last_write_time(dir / "DATA/ORDERS/2026/1.dat",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const auto time = fs::last_write_time(dir / "DATA/ORDERS/2026/1.dat"); // as precise as the file system keeps it

    const std::vector<std::string> files{"GLOBAL/WINKEL.DAT", "ORDERS/2026/1.dat"};
    const std::string wanted = dir / "DATA-backup-20261215-101500\\";
    const std::string first = backUpFiles(dir / "DATA", files, wanted);
    EXPECT_EQ(first, wanted);
    EXPECT_EQ(test::readFile(dir / "DATA-backup-20261215-101500/GLOBAL/WINKEL.DAT"), "shop");
    EXPECT_EQ(test::readFile(dir / "DATA-backup-20261215-101500/ORDERS/2026/1.dat"), "order");
    EXPECT_EQ(fs::last_write_time(dir / "DATA-backup-20261215-101500/ORDERS/2026/1.dat"), time);
    EXPECT_FALSE(fs::exists(dir / "DATA-backup-20261215-101500/ORDERS/2026/2.dat"));

    EXPECT_EQ(backUpFiles(dir / "DATA", files, wanted), dir / "DATA-backup-20261215-101500-2\\");
    EXPECT_EQ(test::readFile(dir / "DATA-backup-20261215-101500-2/GLOBAL/WINKEL.DAT"), "shop");
}

TEST(DataBackup, AFileThatCannotBeCopiedFailsNamingIt)
{
    test::TempDir dir;
    test::writeFile(dir / "DATA/GLOBAL/WINKEL.DAT", "shop");
    try {
        backUpFiles(dir / "DATA", {"GLOBAL/WINKEL.DAT", "GLOBAL/GONE.DAT"}, dir / "backup");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& error) {
        const std::string start =
            "De reservekopie van de gegevens kon niet worden gemaakt.\r\n" + dir / "DATA\\GLOBAL\\GONE.DAT: ";
        EXPECT_EQ(error.message().substr(0, start.size()), start);
        EXPECT_GT(error.message().size(), start.size()); // the system's reason
    }
    EXPECT_EQ(test::readFile(dir / "backup/GLOBAL/WINKEL.DAT"), "shop"); // what was copied stays
}
