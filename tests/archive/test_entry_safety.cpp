// Entries that must not be written anywhere: names Windows reads as a stream, a device or another file, an entry
// that is the archive itself, and entries beyond the count of the directory's end record
#include "ArchiveTest.h"
#include "FailDevice.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/common/Settings.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace kestrun;
using test::ArchiveTest;

namespace {

const std::string kOldProgram = "MZ old KORVINAX.EXE\n";

} // namespace

// Each name is refused with the unsafe-entry error before anything is created or written, on every system: the
// installed program keeps its bytes, no stream, device or other file receives a byte, and the archive stays.
TEST_F(ArchiveTest, NamesWindowsReadsAsSomethingElseAreRefusedBeforeAnythingIsWritten)
{
    const struct
    {
        std::string name;
        std::string shown; // as the message shows it
    } rows[] = {
        {"KORVINAX.EXE:evil", "KORVINAX.EXE:evil"},
        {"a/C:b", "a/C:b"},
        {"CON", "CON"},
        {"COM1", "COM1"},
        {"nul.txt", "nul.txt"},
        {"lpt\xC2\xB9.log", "lpt\xC2\xB9.log"},
        {"sub\\AUX\\x.txt", "sub\\AUX\\x.txt"},
        {"prn/", "prn/"},
        {"KORVINAX.EXE.", "KORVINAX.EXE."},
        {"KORVINAX.EXE ", "KORVINAX.EXE "},
        {"dir./x.txt", "dir./x.txt"},
        {"a\x01"
         "b.txt",
         "a\\x01b.txt"},
        {std::string("KORVINAX.EXE\0.txt", 17), "KORVINAX.EXE\\x00.txt"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"CONIN$", "CONIN$"},
        {"conout$.txt", "conout$.txt"},
        {"COM0", "COM0"},
        {"LPT0.log", "LPT0.log"},
        {"a?b", "a?b"},
        {"sub/<x>/y.txt", "sub/<x>/y.txt"},
        {"a\"b|c*", "a\"b|c*"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        fs::remove_all(base);
        test::writeFile(base + "/KORVINAX.EXE", kOldProgram);
        test::makeRawZip(archive, {{row.name, "evil"}});
        const std::string archiveBytes = test::readFile(archive);
        test::FailDevice counter;
        EXPECT_EQ(unzip(archive), "Unzip Error:13: Entry name not allowed on Windows: " + row.shown);
        EXPECT_EQ(counter.offered(), 0u);
        EXPECT_EQ(test::tree(base), (std::vector<std::string>{"KORVINAX.EXE", "main.zip"}));
        EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), kOldProgram);
        EXPECT_EQ(test::readFile(archive), archiveBytes);
    }
}

// An entry whose path is the archive, under any spelling of its name, is refused; the entries before it are written
// and the archive keeps every byte.
TEST_F(ArchiveTest, AnEntryThatIsTheArchiveItselfIsRefused)
{
    for (const std::string name : {"MAIN.ZIP", "main.zip", "./Main.Zip", "sub/../MAIN.zip"}) {
        SCOPED_TRACE(name);
        fs::remove_all(base);
        test::makeRawZip(archive, {{"README.TXT", "readme"}, {name, "PK not the archive"}});
        const std::string archiveBytes = test::readFile(archive);
        const std::string message = unzip(archive);
        if (name.find("..") != std::string::npos) {
            EXPECT_EQ(message, "Unzip Error:13: Entry outside the extraction folder: " + name);
        } else {
            EXPECT_EQ(message, "Unzip Error:13: Entry would replace the archive itself: " + name);
        }
        EXPECT_EQ(test::readFile(archive), archiveBytes);
        EXPECT_EQ(test::readFile(base + "/README.TXT"), "readme");
        EXPECT_EQ(test::tree(base), (std::vector<std::string>{"README.TXT", "main.zip"}));
    }
}

// An end record that counts fewer entries than the directory holds (as a writer leaves it past 65,535 entries
// without ZIP64) fails as a damaged directory: no entry is written, nothing counts as done, the archive stays.
TEST_F(ArchiveTest, ADirectoryHoldingMoreThanItsCountIsDamaged)
{
    for (const uint64_t count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        fs::remove_all(base);
        test::makeRawZip(archive, {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        std::string bytes = test::readFile(archive);
        const std::size_t end = test::zipLayout(bytes).endRecord;
        test::setField(bytes, end + 8, 2, count);
        test::setField(bytes, end + 10, 2, count);
        test::writeFile(archive, bytes);
        std::vector<int32_t> perCents;
        zip.OnTotalProgress = [&](archive::TZipMaster&, int64_t, int32_t perCent) { perCents.push_back(perCent); };
        EXPECT_EQ(unzip(archive),
                  "Unzip Error:1: Cannot open archive " + archive + ": Entry count smaller than the directory");
        EXPECT_EQ(perCents, std::vector<int32_t>{});
        EXPECT_EQ(test::tree(base), std::vector<std::string>{"main.zip"});
        EXPECT_EQ(test::readFile(archive), bytes);
    }
}

// A folder link on the way is no way round: the entry through it is the archive too.
TEST_F(ArchiveTest, AnEntryThroughAFolderLinkThatIsTheArchiveIsRefused)
{
    fs::create_directory_symlink(".", base + "/loop");
    test::makeRawZip(archive, {{"loop/main.zip", "PK not the archive"}});
    const std::string archiveBytes = test::readFile(archive);
    EXPECT_EQ(unzip(archive), "Unzip Error:13: Entry would replace the archive itself: loop/main.zip");
    EXPECT_EQ(test::readFile(archive), archiveBytes);
}

// A folder of the extraction folder replaced by a link (anyone may write there) leads nowhere: nothing is written
// through it, outside the folder or in it, and the entry is named.
TEST_F(ArchiveTest, NothingIsWrittenThroughAFolderThatIsALink)
{
    fs::create_directories(dir / "elsewhere/deep");
    fs::create_directory_symlink(dir / "elsewhere", base + "/HELP");
    test::makeRawZip(archive, {{"HELP/deep/index.txt", "help"}, {"HELP/new/page.txt", "page"}});
    EXPECT_EQ(unzip(archive),
              "Unzip Error:13: Entry would be written through a link: HELP/deep/index.txt (HELP links elsewhere)");
    EXPECT_EQ(test::tree(dir / "elsewhere"), std::vector<std::string>{"deep"});
}

// One line per archive for the helpdesk: the path, the entries, the bytes written and the outcome, never the password.
TEST_F(ArchiveTest, EachArchiveIsOneLogLine)
{
    ASSERT_TRUE(log::open(dir / "setup.log"));
    EXPECT_NE(unzip(dir / "missing.zip"), "");
    test::makeZip(archive, {{"a.txt", "abc"}, {"b.txt", "de"}}, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    test::makeRawZip(archive, {{"ok.txt", "1234"}, {"CON", "x"}});
    EXPECT_NE(unzip(archive), "");
    zip.OnTotalProgress = [](archive::TZipMaster&, int64_t, int32_t perCent) {
        if (perCent != 101)
            throw EAbort();
    };
    EXPECT_THROW(archive::UnzipFile(zip, archive), EAbort);
    log::close();

    const std::string text = test::readFile(dir / "setup.log");
    EXPECT_EQ(text.find(archivePassword()), std::string::npos);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at + 24, end - at - 24)); // after "YYYY-MM-DD HH:MM:SS.mmm "
        at = end + 1;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Unzip " + (dir / "missing.zip") +
                             " (entries: 0, bytes written: 0): failed, archive kept: 1: "
                             "Cannot open archive " +
                             (dir / "missing.zip") + ": No such file or directory",
                         "Unzip " + archive + " (entries: 2, bytes written: 5): done",
                         "Unzip " + archive +
                             " (entries: 2, bytes written: 4): failed, archive kept: 13: Entry name "
                             "not allowed on Windows: CON",
                         "Unzip " + archive + " (entries: 2, bytes written: 0): stopped by the user, archive kept",
                     }));
}
