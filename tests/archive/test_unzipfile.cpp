// UnzipFile end to end on archives made by zip and 7z: contents, encryption, and every failure's message
#include "ArchiveTest.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Settings.h"

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;

namespace {

// The explicit length 11 keeps the zero byte in PROGRAM.EXE; built from the bare literal the
// string would end after "MZ". The trailing slash of "empty/" marks a folder that holds nothing,
// so it reaches the disk only through its own entry.
const test::ArchiveFiles kNested = {
    {"PROGRAM.EXE", std::string("MZ\0\1\2binary", 11)},
    {"sub/deep/readme.txt", "nested text\n"},
    {"sub/other.txt", "other\n"},
    {"empty/", ""},
};

} // namespace

// One tree is packed in nine ways and must come out the same each time. An empty string from unzip
// means success, otherwise it is the error text, so a failing kind shows its reason in the test
// log.
TEST_F(ArchiveTest, UnpacksEveryKindOfArchiveAndRemovesIt)
{
    // Quoted because the password is pasted into a shell command line below.
    const std::string pw = test::shellQuote(archivePassword());
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"plain", [&] { test::makeZip(archive, kNested); }},
        {"stored", [&] { test::makeArchiveWith(archive, kNested, "zip -q -r -0"); }},
        {"ZIP64 records", [&] { test::makeArchiveWith(archive, kNested, "zip -q -r -fz -P " + pw); }},
        {"7-Zip", [&] { test::makeArchiveWith(archive, kNested, "7z a -tzip"); }},
        {"traditional", [&] { test::makeZip(archive, kNested, archivePassword()); }},
        {"AES-256 AE-2", [&] { test::makeAesZip(archive, kNested, archivePassword()); }},
        {"AES-256 AE-1", [&] { test::makeAesZip(archive, kNested, archivePassword(), test::AesVersion::AE1); }},
        {"AES-192", [&] { test::makeAesZip(archive, kNested, archivePassword(), test::AesVersion::AE2, 192); }},
        {"AES-128", [&] { test::makeAesZip(archive, kNested, archivePassword(), test::AesVersion::AE1, 128); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        // Starts each kind from an empty folder, since files left by the previous kind would
        // satisfy expectUnpacked even if this one wrote nothing.
        fs::remove_all(base);
        fs::create_directories(base);
        make();
        EXPECT_EQ(unzip(archive), "");
        expectUnpacked(kNested);
        EXPECT_FALSE(fs::exists(archive));
    }
}

// Deflated and stored entries, several MB across read blocks, written by zip from files and from a pipe (then with
// a data descriptor, and the password checked against the time).
TEST_F(ArchiveTest, TraditionalEntriesUnpackExactly)
{
    // 3145851 bytes: the odd 123 keeps the length off any round block size, so the last block read
    // is a partial one.
    const std::string big = test::mixedBytes(3 * 1024 * 1024 + 123);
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
        // Runs from inside src so that the entries get names relative to it, such as big.bin and
        // dir/small.txt.
        ASSERT_EQ(test::runCommand("cd " + test::shellQuote(dir / "src") + " && " + command), 0);
        EXPECT_EQ(unzip(archive), "");
        // The command that begins with "cat" feeds zip from a pipe. Zip then names the entry "-",
        // and the content is found in a file of that name, with no small.txt beside it.
        const bool piped = command.find("cat") == 0;
        EXPECT_EQ(test::readFile(base + (piped ? "/-" : "/big.bin")), big);
        if (!piped) {
            EXPECT_EQ(test::readFile(base + "/dir/small.txt"), "small\n");
        }
    }
}

// Paths arrive in the wizard's Windows form; the drive is mapped at the file boundary.
TEST_F(ArchiveTest, WindowsFormPath)
{
    fs::create_directories(dir / "prefix/dosdevices");
    // Maps drive C: of the prefix to the temporary folder, so C:\VELOR07\main.zip and the archive
    // written below are the same file.
    fs::create_directory_symlink(dir.path(), dir / "prefix/dosdevices/c:");
    test::ScopedEnv prefix("WINEPREFIX", (dir / "prefix").c_str());
    test::makeZip(archive, kNested, archivePassword());

    EXPECT_EQ(unzip("C:\\VELOR07\\main.zip"), "");
    expectUnpacked(kNested);
    EXPECT_FALSE(fs::exists(archive));
    // The base folder is reported in the form the caller used, with its closing backslash, and not
    // as the mapped path.
    EXPECT_EQ(zip.ExtrBaseDir(), "C:\\VELOR07\\");
    // The first call removed the archive, so the same path now fails to open. The message too
    // repeats the path as it was given.
    EXPECT_EQ(unzip("C:\\VELOR07\\main.zip"),
              "Unzip Error:1: Cannot open archive C:\\VELOR07\\main.zip: No such file or directory");
}

// Three things stand in the way of the entries: a longer file, a link to an existing file and a
// link to nothing. The entries must take the place of the links, because writing through them
// would change outside.txt or create missing.txt, both outside the extraction folder.
TEST_F(ArchiveTest, OverwritesExistingFilesAndLinks)
{
    // Longer than the new "other\n", so writing over it without cutting it off would leave a tail
    // of old text.
    test::writeFile(base + "/sub/other.txt", "old content that is longer than the new one\n");
    test::writeFile(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", base + "/PROGRAM.EXE");
    fs::create_directories(base + "/sub/deep");
    fs::create_symlink(dir / "missing.txt", base + "/sub/deep/readme.txt");
    test::makeZip(archive, kNested, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(kNested);
    EXPECT_FALSE(fs::is_symlink(base + "/PROGRAM.EXE"));
    EXPECT_FALSE(fs::is_symlink(base + "/sub/deep/readme.txt"));
    EXPECT_EQ(test::readFile(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
}

// A symbolic link entry becomes a plain file holding its target, as on Windows.
TEST_F(ArchiveTest, LinkEntryBecomesAPlainFile)
{
    // Mode 0120777 is the Unix mode of a symbolic link, and the entry's data is the link's target.
    // The second name goes into "link", back to the base and then one level above it, so it is
    // refused. The first entry has been written by then, which is why its content can be checked
    // after a failed call.
    test::makeRawZip(archive, {{"link", "/etc/passwd", 0120777}, {"link/../../escape.txt", "x"}});
    EXPECT_EQ(unzip(archive), "Unzip Error:13: Entry outside the extraction folder: link/../../escape.txt");
    EXPECT_FALSE(fs::is_symlink(base + "/link"));
    EXPECT_EQ(test::readFile(base + "/link"), "/etc/passwd");
}

// More entries than the worker takes ahead, most of them without data, with traditional encryption.
TEST_F(ArchiveTest, ManySmallEntries)
{
    test::ArchiveFiles files;
    // The number i gives folder, name and size: 4 makes d4/f4 with four bytes, 5 makes d5/f5 with
    // none, and 3 makes the folder d3/empty3/. As i is part of the name, no two entries collide
    // and the map keeps all 300.
    for (int i = 0; i < 300; ++i)
        files["d" + std::to_string(i % 7) + "/" +
              (i % 3 ? "f" + std::to_string(i) : "empty" + std::to_string(i) + "/")] =
            i % 3 ? std::string(static_cast<std::size_t>(i % 5), 'x') : "";
    test::makeZip(archive, files, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(files);
}

// The open fails before anything is written, so the extraction folder stays empty.
TEST_F(ArchiveTest, MissingArchive)
{
    EXPECT_EQ(unzip(archive), "Unzip Error:1: Cannot open archive " + archive + ": No such file or directory");
    EXPECT_EQ(test::tree(base), std::vector<std::string>{});
}

namespace {

// Reads the archive at path, lets edit change its bytes with the layout of its records, writes it back.
void edit(const std::string& path, const std::function<void(std::string&, const test::ZipLayout&)>& change)
{
    // The layout is taken before change runs, so its offsets hold only while change keeps the
    // length of the bytes. The callers here overwrite fields in place.
    std::string bytes = test::readFile(path);
    change(bytes, test::zipLayout(bytes));
    test::writeFile(path, bytes);
}

// Flips one byte of the first entry's stored data.
void corruptFirstEntry(const std::string& path, std::size_t at = 40)
{
    // The data starts after the 30 fixed bytes of the local header, the name and the extra field.
    // Both lengths are read from the local header, as its extra field may differ in length from
    // the central one. XOR with a nonzero value changes the byte whatever it held. The caller must
    // keep the offset inside the entry's data, as nothing checks it here.
    edit(path, [at](std::string& bytes, const test::ZipLayout& zip) {
        const std::size_t local = zip.local[0];
        const std::size_t data =
            local + 30 + test::getField(bytes, local + 26, 2) + test::getField(bytes, local + 28, 2);
        bytes[data + at] = static_cast<char>(bytes[data + at] ^ 0x55);
    });
}

// Sets a field of the first entry to value in both its headers: offsets in the central header, the local one
// holding the same fields (CRC and sizes) 2 bytes earlier.
void setFirstEntryField(const std::string& path, std::size_t centralOffset, int size, uint64_t value)
{
    // Both headers get the same value, so the check that compares them passes and the entry fails
    // later, on its data. The distance of 2 comes from the central header's additional version
    // field and holds for central offsets 6 to 30, from the needed version up to the extra field's
    // length.
    edit(path, [&](std::string& bytes, const test::ZipLayout& zip) {
        test::setField(bytes, zip.central[0] + centralOffset, size, value);
        test::setField(bytes, zip.local[0] + centralOffset - 2, size, value);
    });
}

// One input that must be refused. The test compares the whole error text, so the number and the
// wording in message are both part of what is fixed here.
struct BadCase
{
    const char* what;
    // Runs after the extraction folder was emptied and before the archive's bytes are remembered,
    // so it may write other files there as well.
    std::function<void(const std::string& archive)> make;
    std::string message;     // after "Unzip Error:"; "<archive>" stands for the path
    std::string absent = {}; // the failing entry, which must not be left behind
};

// Several cases lean on these 200 bytes: the corrupted byte at offset 40 must lie inside them, 199
// and 210 are wrong sizes near the right one, and 0x599af058 in the messages is their CRC. A
// change of the text changes those numbers too.
const std::string kLongText(200, 'a');
const test::ArchiveFiles kLongFile = {{"a.txt", kLongText}};
// Both names are 5 bytes long, so each central header takes 46 + 5 = 51 bytes. The directory cases
// count on that.
const std::vector<test::RawEntry> kTwoEntries = {{"a.txt", kLongText}, {"b.txt", "b"}};

// The number that opens a message tells the kind of failure: 1 for an archive that cannot be
// opened or whose directory is damaged, 2 for one without entries, 10 for a local record that
// contradicts the directory, 11 for an entry's data, method or password, 13 for a name that leads
// outside.
std::vector<BadCase> badArchives()
{
    return {
        {"web page", [](auto& a) { test::writeFile(a, "<html><body>404</body></html>"); },
         "1: Cannot open archive <archive>: Unrecognized archive format"},
        {"empty archive", [](auto& a) { test::makeEmptyZip(a); }, "2: Archive holds no entries: <archive>"},
        {"truncated",
         [](auto& a) {
             // The end record sits at the end of a ZIP file, so the first half has none and is no
             // more recognisable than a web page.
             test::makeZip(a, kNested, archivePassword());
             const std::string bytes = test::readFile(a);
             test::writeFile(a, bytes.substr(0, bytes.size() / 2));
         },
         "1: Cannot open archive <archive>: Unrecognized archive format"},
        {"directory past the end",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Offset 16 of the end record holds the start of the directory, here moved to the end
             // of the file.
             edit(a, [](std::string& b, auto& zip) { test::setField(b, zip.endRecord + 16, 4, b.size()); });
         },
         "1: Cannot open archive <archive>: Central directory points past the end of the archive"},
        {"directory into its end record",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Offset 12 holds the directory's size. The two headers take 2 * 51 = 102 bytes, and
             // 106 reaches four bytes into the end record.
             edit(a, [](std::string& b, auto& zip) { test::setField(b, zip.endRecord + 12, 4, 2 * 51 + 4); });
         },
         "1: Cannot open archive <archive>: Central directory overlaps its end record"},
        {"entry inside the directory",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Offset 42 of a central header holds the position of the local header. Pointing it
             // at the directory's start leaves b.txt no room for a header or data in front of it.
             edit(a, [](std::string& b, auto& zip) { test::setField(b, zip.central[1] + 42, 4, zip.central[0]); });
         },
         "1: Cannot open archive <archive>: Entry data runs into the central directory: b.txt"},
        {"entry count larger than the directory",
         [](auto& a) {
             // The long names make each header 106 bytes and the directory 212. Four headers
             // without names would need 4 * 46 = 184, so the count of 4 looks possible by size and
             // is disproved only by the headers themselves.
             test::makeRawZip(a, {{std::string(60, 'a'), "1"}, {std::string(60, 'b'), "2"}});
             edit(a, [](std::string& b, auto& zip) {
                 // The end record counts entries twice, for this disk at 8 and in total at 10.
                 // Both change together, so that they still agree with each other.
                 test::setField(b, zip.endRecord + 8, 2, 4);
                 test::setField(b, zip.endRecord + 10, 2, 4);
             });
         },
         "1: Cannot open archive <archive>: Entry count larger than the directory"},
        {"entry count smaller than the directory",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             edit(a, [](std::string& b, auto& zip) {
                 test::setField(b, zip.endRecord + 8, 2, 1);
                 test::setField(b, zip.endRecord + 10, 2, 1);
             });
         },
         "1: Cannot open archive <archive>: Entry count smaller than the directory", "a.txt"},
        {"entry count and directory size both understated",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             edit(a, [](std::string& b, auto& zip) {
                 test::setField(b, zip.endRecord + 8, 2, 1);
                 test::setField(b, zip.endRecord + 10, 2, 1);
                 // Now the count of 1 and the size of 51 bytes fit each other. What gives the
                 // archive away is the second header, left between the stated end of the directory
                 // and the end record.
                 test::setField(b, zip.endRecord + 12, 4, zip.central[1] - zip.central[0]);
             });
         },
         "1: Cannot open archive <archive>: Damaged central directory", "a.txt"},
        {"overlapping entries",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Position 0 is the local header of a.txt, so both entries claim the same bytes.
             edit(a, [](std::string& b, auto& zip) { test::setField(b, zip.central[1] + 42, 4, 0); });
         },
         "1: Cannot open archive <archive>: Entries overlap: a.txt and b.txt"},
        {"local name disagrees",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Offset 30 is the first byte of the local name: it reads A.txt there and still a.txt
             // in the directory.
             edit(a, [](std::string& b, auto& zip) { b[zip.local[0] + 30] = 'A'; });
         },
         "10: a.txt: Local header does not agree with the directory", "a.txt"},
        {"local sizes disagree",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // Only the local size at offset 22 becomes 199; the directory keeps 200.
             edit(a, [](std::string& b, auto& zip) { test::setField(b, zip.local[0] + 22, 4, 199); });
         },
         "10: a.txt: Local header does not agree with the directory", "a.txt"},
        {"data descriptor disagrees",
         [](auto& a) {
             // Output into a pipe cannot be rewound to fill in the local header, so zip writes the
             // CRC and sizes after the data, in a data descriptor.
             ASSERT_EQ(test::runCommand("printf x | zip -q - - | cat >" + test::shellQuote(a)), 0); // streamed
             // The descriptor ends right before the directory, so this byte is the top one of its
             // uncompressed size.
             edit(a, [](std::string& b, auto& zip) { b[zip.central[0] - 1] ^= 1; });
         },
         "10: -: Data descriptor does not agree with the directory", "-"},
        {"deflate bomb",
         [](auto& a) {
             test::makeZip(a, {{"bomb.bin", std::string(1 << 20, '\0')}});
             // A megabyte of zeros is declared as 1000 bytes in both headers. Unpacking has to
             // stop at the declared size instead of trusting the stream to end.
             setFirstEntryField(a, 24, 4, 1000);
         },
         "11: bomb.bin: Entry data larger than its declared size", "bomb.bin"},
        {"deflate data cut short",
         [](auto& a) {
             test::makeZip(a, {{"a.bin", test::mixedBytes(50000)}});
             std::string bytes = test::readFile(a);
             // Halves the compressed size in both headers, so the deflate stream breaks off before
             // its final block.
             setFirstEntryField(a, 20, 4, test::getField(bytes, test::zipLayout(bytes).central[0] + 20, 4) / 2);
         },
         "11: a.bin: Truncated compressed data", "a.bin"},
        {"damaged deflate data",
         [](auto& a) {
             // Method 8 is deflate, and the first byte's low bits ask for block type 3, which the
             // format reserves, so decoding fails at once.
             test::makeRawZip(a, {{"a.txt", "\xff\xff\xff\xff", 0100644, 0, 8}});
         },
         "11: a.txt: Damaged compressed data", "a.txt"},
        {"stored data shorter than declared",
         [](auto& a) {
             test::makeRawZip(a, kTwoEntries);
             // The declared size grows to 210 while the stored data stays 200 bytes long.
             setFirstEntryField(a, 24, 4, 210);
         },
         "11: a.txt: Entry data smaller than its declared size", "a.txt"},
        {"bad CRC",
         [](auto& a) {
             test::makeRawZip(a, {{"a.txt", kLongText}});
             corruptFirstEntry(a);
         },
         "11: a.txt: ZIP bad CRC: 0x627b9810 should be 0x599af058", "a.txt"},
        {"wrong password", [](auto& a) { test::makeZipWithWrongPassword(a, kLongFile); },
         "11: a.txt: Incorrect passphrase", "a.txt"},
        {"wrong AES password", [](auto& a) { test::makeAesZip(a, kLongFile, "wrongpw "); },
         "11: a.txt: Incorrect passphrase: the AES password verifier does not match", "a.txt"},
        {"AES authentication",
         [](auto& a) {
             test::makeAesZip(a, kLongFile, archivePassword());
             corruptFirstEntry(a);
         },
         "11: a.txt: ZIP bad Authentication code", "a.txt"},
        {"AES data tampered",
         [](auto& a) {
             test::makeAesZip(a, kLongFile, archivePassword());
             // Byte 19 is the second byte of ciphertext. The authentication code covers the
             // ciphertext, so a change there is noticed as well as one further in.
             corruptFirstEntry(a, 16 + 2 + 1); // after the salt and the password verifier
         },
         "11: a.txt: ZIP bad Authentication code", "a.txt"},
        {"AE-1 bad CRC",
         [](auto& a) {
             test::makeAesZip(a, kLongFile, archivePassword(), test::AesVersion::AE1);
             // The data and its authentication code stay intact and only the stored CRC is raised
             // by one, which shows that AE-1 entries have their CRC checked too.
             setFirstEntryField(a, 16, 4, 0x599af059);
         },
         "11: a.txt: ZIP bad CRC: 0x599af058 should be 0x599af059", "a.txt"},
        {"bzip2", [](auto& a) { test::makeArchiveWith(a, kLongFile, "zip -q -r -Z bzip2"); },
         "11: a.txt: Unsupported compression method: bzip2 (12)", "a.txt"},
        {"LZMA", [](auto& a) { test::makeArchiveWith(a, kLongFile, "7z a -tzip -mm=LZMA"); },
         "11: a.txt: Unsupported compression method: LZMA (14)", "a.txt"},
        {"Deflate64", [](auto& a) { test::makeArchiveWith(a, kLongFile, "7z a -tzip -mm=Deflate64"); },
         "11: a.txt: Unsupported compression method: Deflate64 (9)", "a.txt"},
        {"unknown method",
         [](auto& a) {
             // A method without a known name is reported by its bare number.
             test::makeRawZip(a, {{"a.txt", "x", 0100644, 0, 77}});
         },
         "11: a.txt: Unsupported compression method: 77", "a.txt"},
        {"strong encryption",
         [](auto& a) {
             // Flags 0x41 are bit 0, encrypted, and bit 6, strong encryption.
             test::makeRawZip(a, {{"a.txt", kLongText, 0100644, 0, 0, 0x41}});
         },
         "11: a.txt: Unsupported encryption: PKWARE strong encryption", "a.txt"},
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
         "13: Entry outside the extraction folder: C:\\evil.txt"}, // names are shown as stored
        {"backslash climb",
         [](auto& a) {
             // Backslashes count as separators: a\.. returns to the base and the second .. climbs
             // above it.
             test::makeRawZip(a, {{"a\\..\\..\\evil.txt", "evil"}});
         },
         "13: Entry outside the extraction folder: a\\..\\..\\evil.txt"},
    };
}

} // namespace

// Every bad input ends in the unzip error with a clear text; the archive stays, nothing lands outside, and the
// entry that failed is not left behind looking whole, nor beside its place.
TEST_F(ArchiveTest, BadInputFailsAndKeepsTheArchive)
{
    std::vector<BadCase> cases = badArchives();
    // Added here and not in badArchives because it needs the fixture's base folder.
    cases.push_back({"file in the way of a folder",
                     [this](auto& a) {
                         test::writeFile(base + "/sub", "a file");
                         test::makeZip(a, kNested, archivePassword());
                     },
                     "12: Cannot write sub/: File exists"});
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, its archive included, so that neither its files nor
        // its leftovers can be blamed on this one.
        fs::remove_all(dir.path() + "/VELOR07");
        fs::create_directories(base);
        c.make(archive);
        const std::string archiveBytes = test::readFile(archive);
        std::string expected = "Unzip Error:" + c.message;
        // Only the first placeholder is replaced; 9 is its length.
        if (const auto at = expected.find("<archive>"); at != std::string::npos)
            expected.replace(at, 9, archive);
        EXPECT_EQ(unzip(archive), expected);
        EXPECT_EQ(test::readFile(archive), archiveBytes);
        // Paths are relative to the temporary folder, so one that does not begin with VELOR07 is a
        // file that got out of the extraction folder.
        for (const std::string& path : test::tree(dir.path()))
            EXPECT_EQ(path.rfind("VELOR07", 0), 0u) << path;
        EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(base + "/" + c.absent));
        }
    }
}

// An entry that fails replaces nothing it has not begun to write: a wrong password leaves the old file whole.
TEST_F(ArchiveTest, EntryRefusedBeforeWritingLeavesTheOldFile)
{
    // Bears the name of the archive's single entry, so a target emptied or removed before the
    // password check would show up here.
    test::writeFile(base + "/a.txt", "old");
    test::makeZipWithWrongPassword(archive, kLongFile);
    EXPECT_EQ(unzip(archive), "Unzip Error:11: a.txt: Incorrect passphrase");
    EXPECT_EQ(test::readFile(base + "/a.txt"), "old");
}
