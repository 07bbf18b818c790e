// What lands on disk: names in UTF-8 from every writer's encoding, modification times, and names matched without
// regard to case as on a Windows drive
#include "ArchiveTest.h"
#include "core/common/Settings.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;

namespace {

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The path of a UTF-8 name below folder, whatever the system's narrow encoding.
fs::path utf8Path(const std::string& folder, const std::string& name)
{
    return fs::path(folder) / fs::path(std::u8string(name.begin(), name.end()));
}

int64_t modificationTime(const fs::path& path)
{
    const auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

} // namespace

// upgrade.zip's "Foo.dll" replaces main.zip's "FOO.DLL", and the folder "Data" takes the entries of "DATA/".
TEST_F(ArchiveTest, NamesMatchExistingOnesWithoutRegardToCase)
{
    test::makeZip(archive, {{"FOO.DLL", "old"}, {"Data/x.txt", "x"}}, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    test::makeZip(base + "/upgrade.zip", {{"Foo.dll", "new"}, {"DATA/y.txt", "y"}, {"data/NEW/z.txt", "z"}},
                  archivePassword());
    EXPECT_EQ(unzip(base + "/upgrade.zip"), "");
    EXPECT_EQ(namesIn(base), (std::set<std::string>{"Data", "FOO.DLL"}));
    EXPECT_EQ(test::readFile(base + "/FOO.DLL"), "new");
    EXPECT_EQ(namesIn(base + "/Data"), (std::set<std::string>{"NEW", "x.txt", "y.txt"}));
    EXPECT_EQ(test::readFile(base + "/Data/NEW/z.txt"), "z");
}

TEST_F(ArchiveTest, NamesOfEveryWriterBecomeUtf8)
{
    const std::string muller = "M\xc3\xbcller.txt"; // "Müller.txt" in UTF-8
    const struct
    {
        const char* what;
        std::vector<test::RawEntry> entries;
        std::string name;
    } cases[] = {
        {"UTF-8 flag", {{muller, "x", 0100644, 0, 0, 0x800}}, muller},
        {"code page 437 from DOS", {{"M\x81ller.txt", "x", 0, 0, 0, 0, 0}}, muller},
        {"code page 437 from NTFS", {{"\x9c\xe1.txt", "x", 0, 0, 0, 0, 11}}, "\xc2\xa3\xc3\x9f.txt"}, // "£ß.txt"
        {"UTF-8 bytes from Unix", {{muller, "x"}}, muller},
        {"other bytes from Unix", {{"M\x81ller.txt", "x"}}, muller},
        {"bad UTF-8 despite the flag", {{"M\x81ller.txt", "x", 0100644, 0, 0, 0x800}}, muller},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base);
        test::makeRawZip(archive, c.entries);
        zip.setZipFileName(archive);
        ASSERT_EQ(zip.entries().size(), 1u);
        EXPECT_EQ(zip.entries()[0].name, c.name);
        EXPECT_EQ(unzip(archive), "");
        EXPECT_TRUE(fs::is_regular_file(utf8Path(base, c.name)));
    }
    const std::string cafe = "caf\xc3\xa9.txt";
    test::makeArchiveWith(archive, {{cafe, "x"}}, "zip -q -r");
    EXPECT_EQ(unzip(archive), "");
    EXPECT_TRUE(fs::is_regular_file(utf8Path(base, cafe)));
    test::makeArchiveWith(archive, {{cafe, "yy"}}, "7z a -tzip");
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(fs::file_size(utf8Path(base, cafe)), 2u); // 7-Zip's entry replaced zip's
}

// Folders are told by a trailing "/", by a Unix folder mode, or by the DOS folder attribute from DOS and Windows.
TEST_F(ArchiveTest, FolderEntries)
{
    test::makeRawZip(archive, {{"slash/", ""},
                               {"unix", "", 040755},
                               {"dos", "", 0, 0, 0, 0, 0, 0x10},
                               {"attribute from unix", "", 0100644, 0, 0, 0, 3, 0x10},
                               {"file", "x", 0, 0, 0, 0, 0, 0x20}});
    EXPECT_EQ(unzip(archive), "");
    for (const char* folder : {"slash", "unix", "dos"})
        EXPECT_TRUE(fs::is_directory(base + "/" + folder)) << folder;
    EXPECT_TRUE(fs::is_regular_file(base + "/attribute from unix"));
    EXPECT_TRUE(fs::is_regular_file(base + "/file"));
}

// Files keep the entries' times: the extended timestamp where the writer left one (UTC), else the DOS time, which
// is local time.
TEST_F(ArchiveTest, ModificationTimesAreKept)
{
    constexpr int64_t kStamp = 981173106; // 2001-02-03 04:05:06 UTC
    test::makeArchiveWith(archive, {{"a.txt", "a"}}, "touch -d @" + std::to_string(kStamp) + " a.txt && zip -q -r");
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(modificationTime(base + "/a.txt"), kStamp);

    const uint16_t dosDate = (2001 - 1980) << 9 | 2 << 5 | 3, dosTime = 4 << 11 | 5 << 5 | 3;
    test::makeRawZip(archive, {{"b.txt", "b", 0100644, 0, 0, 0, 3, 0, dosTime, dosDate}});
    EXPECT_EQ(unzip(archive), "");
    std::tm local{};
    local.tm_year = 101, local.tm_mon = 1, local.tm_mday = 3, local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6;
    local.tm_isdst = -1;
    EXPECT_EQ(modificationTime(base + "/b.txt"), static_cast<int64_t>(std::mktime(&local)));
}
