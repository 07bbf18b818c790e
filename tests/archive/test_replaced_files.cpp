// What an extraction would replace, found before anything is written: the files the data question names and the
// files checked for other programs holding them
#include "ArchiveTest.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace kestrun;
using test::ArchiveTest;

namespace {

// ASCII case folded, as a Windows drive compares names (on Linux the result keeps the spelling on disk).
std::vector<std::string> folded(std::vector<std::string> paths)
{
    for (std::string& path : paths)
        std::transform(path.begin(), path.end(), path.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return paths;
}

} // namespace

// Each existing file an entry would overwrite, once; folders, new files and the entries the engine refuses (names
// leaving the base folder, names Windows reads as another file, the archive itself) are left out.
TEST_F(ArchiveTest, ReplacedFilesAreTheExistingFilesTheEntriesWouldOverwrite)
{
    test::writeFile(base + "/a.txt", "old a");
    test::writeFile(base + "/SUB/B.TXT", "old b");
    fs::create_directories(base + "/dir");
    test::writeFile(dir / "outside.txt", "not below the base folder");
    test::makeRawZip(archive, {{"a.txt", "new a"},
                               {"sub/", ""},
                               {"sub/b.txt", "new b"},
                               {"new.txt", "new"},
                               {"dir", "a file where a folder is"},
                               {"../outside.txt", "escape"},
                               {"a.txt.", "a.txt itself to Windows"},
                               {"MAIN.ZIP", "the archive itself"},
                               {"A.TXT", "a again"}});
    zip.setExtrBaseDir(base);
    zip.setZipFileName(archive);
    EXPECT_EQ(folded(zip.ReplacedFiles()), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(test::readFile(base + "/a.txt"), "old a"); // only looked at

    zip.setZipFileName(base + "/missing.zip"); // no directory: nothing to replace
    EXPECT_TRUE(zip.ReplacedFiles().empty());
}

// Where no other program holds a file it would replace, Extract writes without raising OnFilesInUse.
TEST_F(ArchiveTest, FilesNoProgramHoldsAreReplacedWithoutAQuestion)
{
    test::writeFile(base + "/KORVINAX.EXE", "MZ old");
    test::makeRawZip(archive, {{"KORVINAX.EXE", "MZ new"}});
    int raised = 0;
    zip.OnFilesInUse = [&](archive::TZipMaster&, const archive::TFilesInUse&) { ++raised; };
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ new");
}
