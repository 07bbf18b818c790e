// UnzipFile end to end on archives made by zip and 7z: contents, encryption, and every failure's message
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;

namespace {

const test::ArchiveFiles kNested = {
    {"PROGRAM.EXE", std::string("MZ\0\1\2binary", 11)},
    {"sub/deep/readme.txt", "nested text\n"},
    {"sub/other.txt", "other\n"},
    {"empty/", ""},
};

// Blocks of text and of random bytes, so that deflate stores some and compresses others.
std::string mixedBytes(std::size_t size)
{
    std::mt19937 random(3);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (i / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>('a' + i % 7);
    return bytes;
}

// Every path below root, relative to it.
std::vector<std::string> tree(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class UnzipFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(base);
    }

    // Runs UnzipFile and returns the exception's message ("" when it succeeded).
    std::string unzip(const std::string& path)
    {
        try {
            UnzipFile(zip, path);
        } catch (const Exception& error) {
            return error.message();
        }
        return {};
    }

    void expectUnpacked(const test::ArchiveFiles& files)
    {
        for (const auto& [name, content] : files) {
            if (name.back() == '/')
                EXPECT_TRUE(fs::is_directory(base + "/" + name)) << name;
            else
                EXPECT_EQ(test::readFile(base + "/" + name), content) << name;
        }
    }

    test::TempDir dir;
    std::string base = dir / "VELOR07";
    std::string archive = base + "/main.zip";
    TZipMaster zip;
};

} // namespace

TEST_F(UnzipFileTest, UnpacksEveryKindOfArchiveAndRemovesIt)
{
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"plain", [&] { test::makeZip(archive, kNested); }},
        {"traditional", [&] { test::makeZip(archive, kNested, archivePassword()); }},
        {"AES AE-2", [&] { test::makeAesZip(archive, kNested, archivePassword()); }},
        {"AES AE-1", [&] { test::makeAesZip(archive, kNested, archivePassword(), test::AesVersion::AE1); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        fs::remove_all(base);
        fs::create_directories(base);
        make();
        EXPECT_EQ(unzip(archive), "");
        expectUnpacked(kNested);
        EXPECT_FALSE(fs::exists(archive));
    }
}

// Paths arrive in the wizard's Windows form; the drive is mapped at the file boundary.
TEST_F(UnzipFileTest, WindowsFormPath)
{
    fs::create_directories(dir / "prefix/dosdevices");
    fs::create_directory_symlink(dir.path(), dir / "prefix/dosdevices/c:");
    test::ScopedEnv prefix("WINEPREFIX", (dir / "prefix").c_str());
    test::makeZip(archive, kNested, archivePassword());

    EXPECT_EQ(unzip("C:\\VELOR07\\main.zip"), "");
    expectUnpacked(kNested);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(zip.ExtrBaseDir(), "C:\\VELOR07\\");
    EXPECT_EQ(unzip("C:\\VELOR07\\main.zip"),
              "Unzip Error:1: Cannot open archive C:\\VELOR07\\main.zip: No such file or directory");
}

TEST_F(UnzipFileTest, OverwritesExistingFilesAndLinks)
{
    test::writeFile(base + "/sub/other.txt", "old content that is longer than the new one\n");
    test::writeFile(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", base + "/PROGRAM.EXE");
    test::makeZip(archive, kNested, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(kNested);
    EXPECT_FALSE(fs::is_symlink(base + "/PROGRAM.EXE"));
    EXPECT_EQ(test::readFile(dir / "outside.txt"), "keep");
}

// A symbolic link entry becomes a plain file holding its target, as on Windows.
TEST_F(UnzipFileTest, LinkEntryBecomesAPlainFile)
{
    test::makeRawZip(archive, {{"link", "/etc/passwd", 0120777}, {"link/../../escape.txt", "x"}});
    EXPECT_EQ(unzip(archive), "Unzip Error:13: Entry outside the extraction folder: link/../../escape.txt");
    EXPECT_FALSE(fs::is_symlink(base + "/link"));
    EXPECT_EQ(test::readFile(base + "/link"), "/etc/passwd");
}

namespace {

// Flips one byte in the middle of the first entry's data.
void corruptFirstEntry(const std::string& path)
{
    std::string bytes = test::readFile(path);
    const std::size_t data = 30 + (static_cast<unsigned char>(bytes[26]) | static_cast<unsigned char>(bytes[27]) << 8) +
                             (static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8);
    bytes[data + 40] = static_cast<char>(bytes[data + 40] ^ 0x55);
    test::writeFile(path, bytes);
}

struct BadCase
{
    const char* what;
    std::function<void(const std::string& archive)> make;
    std::string message; // after "Unzip Error:"; "<archive>" stands for the path
};

const std::string kLongText(200, 'a');

} // namespace

// Every bad input ends in the unzip error with a clear text; the archive stays and nothing lands outside.
TEST_F(UnzipFileTest, BadInputFailsAndKeepsTheArchive)
{
    const std::vector<BadCase> cases = {
        {"web page", [](auto& a) { test::writeFile(a, "<html><body>404</body></html>"); },
         "1: Cannot open archive <archive>: Unrecognized archive format"},
        {"empty archive", [](auto& a) { test::makeEmptyZip(a); }, "2: Archive holds no entries: <archive>"},
        {"truncated",
         [](auto& a) {
             test::makeZip(a, kNested, archivePassword());
             const std::string bytes = test::readFile(a);
             test::writeFile(a, bytes.substr(0, bytes.size() / 2));
         },
         "1: Cannot open archive <archive>: Unrecognized archive format"},
        {"bad CRC",
         [](auto& a) {
             test::makeRawZip(a, {{"a.txt", kLongText}});
             corruptFirstEntry(a);
         },
         "11: a.txt: ZIP bad CRC: 0x627b9810 should be 0x599af058"},
        {"wrong password",
         [](auto& a) {
             test::makeZip(a, {{"a.txt", kLongText}}, "wrongpw ");
         },
         "11: a.txt: Incorrect passphrase"},
        {"wrong AES password",
         [](auto& a) {
             test::makeAesZip(a, {{"a.txt", kLongText}}, "wrongpw ");
         },
         "11: a.txt: Incorrect passphrase"},
        {"AES authentication",
         [](auto& a) {
             test::makeAesZip(a, {{"a.txt", kLongText}}, archivePassword());
             corruptFirstEntry(a);
         },
         "11: a.txt: ZIP bad Authentication code"},
        {"zip slip",
         [](auto& a) {
             test::makeRawZip(a, {{"ok.txt", "ok"}, {"../evil.txt", "evil"}});
         },
         "13: Entry outside the extraction folder: ../evil.txt"},
        {"absolute name",
         [](auto& a) {
             test::makeRawZip(a, {{"/tmp/evil.txt", "evil"}});
         },
         "13: Entry outside the extraction folder: /tmp/evil.txt"},
        {"drive name",
         [](auto& a) {
             test::makeRawZip(a, {{"C:\\evil.txt", "evil"}});
         },
         "13: Entry outside the extraction folder: C:\\evil.txt"}, // the name as stored
        {"backslash climb",
         [](auto& a) {
             test::makeRawZip(a, {{"a\\..\\..\\evil.txt", "evil"}});
         },
         "13: Entry outside the extraction folder: a\\..\\..\\evil.txt"},
        {"file in the way of a folder",
         [this](auto& a) {
             test::writeFile(base + "/sub", "a file");
             test::makeZip(a, kNested, archivePassword());
         },
         "12: Cannot write sub/: File exists"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() + "/VELOR07");
        fs::create_directories(base);
        c.make(archive);
        const std::string archiveBytes = test::readFile(archive);
        std::string expected = "Unzip Error:" + c.message;
        if (const auto at = expected.find("<archive>"); at != std::string::npos)
            expected.replace(at, 9, archive);
        EXPECT_EQ(unzip(archive), expected);
        EXPECT_EQ(test::readFile(archive), archiveBytes);
        for (const std::string& path : tree(dir.path()))
            EXPECT_EQ(path.rfind("VELOR07", 0), 0u) << path;
    }
}

TEST_F(UnzipFileTest, MissingArchive)
{
    EXPECT_EQ(unzip(archive), "Unzip Error:1: Cannot open archive " + archive + ": No such file or directory");
    EXPECT_EQ(tree(base), std::vector<std::string>{});
}

// Deflated and stored entries, several MB across read blocks, written by zip from files and from a pipe (then with
// a data descriptor, and the password checked against the time).
TEST_F(UnzipFileTest, TraditionalEntriesUnpackExactly)
{
    const std::string big = mixedBytes(3 * 1024 * 1024 + 123);
    test::writeFile(dir / "src/big.bin", big);
    test::writeFile(dir / "src/dir/small.txt", "small\n");
    const std::string pw = test::shellQuote(archivePassword());
    const std::string target = test::shellQuote(archive);
    const std::vector<std::string> commands = {
        "zip -q -r -P " + pw + " " + target + " .",
        "zip -q -r -0 -P " + pw + " " + target + " .",
        "cat big.bin | zip -q -P " + pw + " " + target + " -",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        fs::remove_all(base);
        fs::create_directories(base);
        ASSERT_EQ(test::runCommand("cd " + test::shellQuote(dir / "src") + " && " + command), 0);
        EXPECT_EQ(unzip(archive), "");
        const bool piped = command.find("cat") == 0;
        EXPECT_EQ(test::readFile(base + (piped ? "/-" : "/big.bin")), big);
        if (!piped) {
            EXPECT_EQ(test::readFile(base + "/dir/small.txt"), "small\n");
        }
    }
}

// A damaged encrypted entry is caught by the CRC after decryption and removed, never left looking whole.
TEST_F(UnzipFileTest, DamagedEncryptedEntryIsAnEntryError)
{
    test::makeZip(archive, {{"a.bin", mixedBytes(20000)}}, archivePassword());
    std::string bytes = test::readFile(archive);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    test::writeFile(archive, bytes);
    const std::string message = unzip(archive);
    EXPECT_EQ(message.rfind("Unzip Error:11: a.bin: ", 0), 0u) << message;
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(base + "/a.bin"));
}
