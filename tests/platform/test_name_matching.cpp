// Names on the drives matched without regard to case, as on Windows; new names keep the spelling given
#include "core/platform/Drives.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NameMatching.h"
#include "core/platform/Paths.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::platform;

namespace {

// The names in a folder.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Creates each path below root: a trailing "/" makes a folder, anything else a file holding its own name.
void makeTree(const std::string& root, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (path.back() == '/')
            fs::create_directories(root + "/" + path);
        else
            test::writeFile(root + "/" + path, path);
    }
}

// Drive C of a Wine prefix.
class CaseInsensitiveDrive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "prefix/dosdevices");
        fs::create_directories(dir / "prefix/drive_c");
        fs::create_directory_symlink("../drive_c", dir / "prefix/dosdevices/c:");
        driveC = fs::canonical(dir / "prefix").string() + "/drive_c";
    }

    test::TempDir dir;
    test::ScopedEnv prefix{"WINEPREFIX", (dir / "prefix").c_str()};
    std::string driveC;
};

} // namespace

TEST_F(CaseInsensitiveDrive, EachComponentTakesTheSpellingOnDisk)
{
    const struct
    {
        std::vector<std::string> tree;
        const char* path;
        const char* native; // below drive C
    } cases[] = {
        {{"VELOR07/FOO.DLL"}, "C:\\VELOR07\\Foo.dll", "/VELOR07/FOO.DLL"},
        {{"VELOR07/Sub/file.txt"}, "c:\\velor07\\SUB\\File.TXT", "/VELOR07/Sub/file.txt"},
        {{"Data/Global/Winkel.dat"}, "C:\\DATA\\GLOBAL\\WINKEL.DAT", "/Data/Global/Winkel.dat"},
        {{"Data/"}, "C:\\DATA\\", "/Data/"},
        {{"Data/"}, "C:\\DATA\\ARTIKELS\\FOTO", "/Data/ARTIKELS/FOTO"}, // new names keep the spelling given
        {{"data/", "DATA/"}, "C:\\data\\x", "/data/x"},                 // an exact match wins
        {{"data/", "DATA/"}, "C:\\DATA\\x", "/DATA/x"},
        {{"data/", "DATA/"}, "C:\\Data\\x", "/DATA/x"}, // else the first in byte order
        {{"VELOR07/FOO.DLL"}, "C:\\Missing\\foo.dll", "/Missing/foo.dll"},
        {{"VELOR07/"}, "C:\\velor07\\..\\VELOR07\\.\\x", "/VELOR07/../VELOR07/./x"},
        {{"Café/"}, "C:\\CAFé\\x", "/Café/x"}, // ASCII letters only: "é" and "É" stay different
        {{"Café/"}, "C:\\CAFÉ\\x", "/CAFÉ/x"},
        {{}, "C:", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(driveC);
        fs::create_directories(driveC);
        makeTree(driveC, c.tree);
        EXPECT_EQ(toNative(c.path), driveC + c.native);
    }
}

// A path typed or browsed in native form is the user's own spelling: it is not matched.
TEST_F(CaseInsensitiveDrive, NativePathsStayAsGiven)
{
    makeTree(driveC, {"VELOR07/FOO.DLL"});
    EXPECT_EQ(toNative(driveC + "/velor07/foo.dll"), driveC + "/velor07/foo.dll");
    EXPECT_EQ(toNative("velor07\\foo.dll"), "velor07/foo.dll");
}

TEST_F(CaseInsensitiveDrive, FileHelpersFindFilesAndReuseFolders)
{
    makeTree(driveC, {"DATA/Global/Winkel.dat", "Data/", "VELOR07/FOO.DLL", "OTHER/global/winkel.dat/"});
    EXPECT_TRUE(fileExists("C:\\DATA\\GLOBAL\\WINKEL.DAT"));
    EXPECT_FALSE(fileExists("C:\\OTHER\\GLOBAL\\WINKEL.DAT")); // a folder of that name does not count
    EXPECT_TRUE(directoryExists("C:\\velor07"));

    EXPECT_TRUE(forceDirectories("C:\\data\\ARTIKELS\\FOTO"));
    EXPECT_TRUE(forceDirectories("C:\\Velor07\\Artikels"));
    EXPECT_EQ(namesIn(driveC), (std::set<std::string>{"DATA", "Data", "OTHER", "VELOR07"}));
    EXPECT_EQ(namesIn(driveC + "/DATA"), (std::set<std::string>{"ARTIKELS", "Global"})); // "data" -> "DATA"
    EXPECT_EQ(namesIn(driveC + "/VELOR07"), (std::set<std::string>{"Artikels", "FOO.DLL"}));

    EXPECT_TRUE(deleteFile("C:\\VELOR07\\foo.dll"));
    EXPECT_EQ(namesIn(driveC + "/VELOR07"), (std::set<std::string>{"Artikels"}));
}

// What the resolver returns is written through: an existing file is replaced, an existing folder reused, and a
// name it made up counts from then on. On Windows the file system does the matching, with the same outcome.
TEST(NameResolver, ReplacesFilesAndReusesFolders)
{
    test::TempDir dir;
    makeTree(dir.path(), {"FOO.DLL", "Data/old.txt"});
    NameResolver resolver(dir.path() + "/");
    const auto write = [&](const char* relative, const std::string& text) {
        test::writeFile(dir / resolver.resolve(relative), text);
    };
    write("Foo.dll", "new");
    write("DATA/x.txt", "x");
    write("New/a.txt", "a");
    write("NEW/SUB/b.txt", "b");
    write("new/sub/c.txt", "c");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"Data", "FOO.DLL", "New"}));
    EXPECT_EQ(test::readFile(dir / "FOO.DLL"), "new");
    EXPECT_EQ(namesIn(dir / "Data"), (std::set<std::string>{"old.txt", "x.txt"}));
    EXPECT_EQ(namesIn(dir / "New"), (std::set<std::string>{"SUB", "a.txt"}));
    EXPECT_EQ(namesIn(dir / "New/SUB"), (std::set<std::string>{"b.txt", "c.txt"}));
}

TEST(NameResolver, JoinsLikeResolveBelow)
{
    test::TempDir dir;
    makeTree(dir.path(), {"Data/"});
    EXPECT_EQ(resolveBelow(dir.path() + "/", "DATA/x"), dir / NameResolver(dir.path()).resolve("DATA/x"));
    EXPECT_EQ(resolveBelow(dir.path(), ""), dir.path() + "/");
}
