// The installation's record: written and read back, saved in one step beside the installed files, and a table of
// texts that must be refused with their reason
#include "core/sync/InstallRecord.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrun;
using namespace kestrun::sync;

namespace {

// Takes one sample record through writing, parsing and saving, and checks that whatever is refused
// leaves an empty record behind. Text from the writer goes to the parser and back, first in memory
// and then through a file in a temporary folder. The sample is built to be awkward: a digest whose
// last byte needs a leading zero, an empty file, a space and non-ASCII letters in paths, and one
// path that returns in other case under a later archive. Tests that need a bad record change a
// fresh copy of it.
InstallRecord sampleRecord()
{
    release::Sha256Digest digest{};
    digest[0] = 0xAB;
    digest[31] = 0x01;
    return {42,
            {{"main.zip",
              ContentCheck::Sha256,
              {{"bin/engine.dll", 123456, digest, 0}, {"data/prijzen 2026.txt", 0, {}, 0}, {"ü/ß.txt", 7, digest, 0}}},
             {"upgrade.zip", ContentCheck::Crc32, {{"BIN/ENGINE.DLL", 99, {}, 0xDEADBEEF}}}}};
}

// Compares field by field, in order, so two records with the same files listed differently do not
// count as the same. The counts are compared before the loops, which index both sides by the
// length of a.
bool sameRecord(const InstallRecord& a, const InstallRecord& b)
{
    if (a.release != b.release || a.archives.size() != b.archives.size())
        return false;
    for (std::size_t i = 0; i < a.archives.size(); ++i) {
        const RecordedArchive &x = a.archives[i], &y = b.archives[i];
        if (x.name != y.name || x.check != y.check || x.files.size() != y.files.size())
            return false;
        // Only the digest that the archive's check names is compared: the text has one digest per
        // file, so the other cannot survive a round trip.
        for (std::size_t k = 0; k < x.files.size(); ++k)
            if (x.files[k].path != y.files[k].path || x.files[k].size != y.files[k].size ||
                (x.check == ContentCheck::Sha256 ? x.files[k].sha256 != y.files[k].sha256
                                                 : x.files[k].crc32 != y.files[k].crc32))
                return false;
    }
    return true;
}

// A well-formed digest in the text: 64 lower-case hex digits. Rows that use it fail for their own
// reason and not for the digest.
const std::string kSha = std::string(64, 'a');

TEST(InstallRecord, IsReadBackAsWritten)
{
    const std::string text = writeInstallRecord(sampleRecord());
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1), "kestrun-install-record 1\nrelease 42\n");
    // The line breaks around the text pin whole lines: the digest in lower-case hex, then the
    // size, then the path with its case kept.
    EXPECT_NE(text.find("\narchive crc32 upgrade.zip\ndeadbeef 99 BIN/ENGINE.DLL\n"), std::string::npos);
    const RecordReading reading = parseInstallRecord(text);
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_TRUE(sameRecord(reading.record, sampleRecord()));
    EXPECT_EQ(writeInstallRecord(reading.record), text);

    // an unsigned installation without archives yet
    const RecordReading empty = parseInstallRecord("kestrun-install-record 1\nrelease 0\n");
    ASSERT_TRUE(empty.ok()) << empty.problem;
    EXPECT_EQ(empty.record.release, 0u);
    EXPECT_TRUE(empty.record.archives.empty());
}

TEST(InstallRecord, IsRefusedWithItsReason)
{
    const std::string head = "kestrun-install-record 1\nrelease 3\narchive sha256 main.zip\n";
    // Most rows break one rule in an otherwise valid text, so the reason found belongs to that
    // rule. 18446744073709551616 is 2 to the power 64, one more than 64 bits hold. The two "twice"
    // rows differ in case, because names and paths are compared without regard to it.
    const struct
    {
        const char* label;
        std::string text;
        const char* problem; // a part of the reason
    } rows[] = {
        {"empty", "", "first line"},
        {"another version", "kestrun-install-record 2\nrelease 3\n", "first line"},
        {"no release line", "kestrun-install-record 1\n", "line 2: not \"release <number>\""},
        {"release not a decimal", "kestrun-install-record 1\nrelease -1\n", "line 2"},
        {"release with a leading zero", "kestrun-install-record 1\nrelease 07\n", "line 2"},
        {"no line end", head + kSha + " 1 a.txt", "line"},
        {"CR LF", "kestrun-install-record 1\r\nrelease 3\r\n", "line 1"},
        {"a file before any archive", "kestrun-install-record 1\nrelease 3\n" + kSha + " 1 a.txt\n",
         "line 3: a file before the first archive"},
        {"unknown check", "kestrun-install-record 1\nrelease 3\narchive md5 main.zip\n", "line 3"},
        {"archive name with a folder", "kestrun-install-record 1\nrelease 3\narchive sha256 a/main.zip\n", "line 3"},
        {"archive twice", head + "archive crc32 MAIN.ZIP\n", "recorded twice"},
        {"short digest", head + std::string(63, 'a') + " 1 a.txt\n", "line 4: the SHA-256"},
        {"upper-case digest", head + std::string(64, 'A') + " 1 a.txt\n", "line 4: the SHA-256"},
        {"CRC-32 of 9 digits", "kestrun-install-record 1\nrelease 3\narchive crc32 main.zip\n123456789 1 a.txt\n",
         "line 4: the CRC-32"},
        {"size not a decimal", head + kSha + " 1e3 a.txt\n", "line 4: the size"},
        {"size beyond 64 bits", head + kSha + " 18446744073709551616 a.txt\n", "line 4: the size"},
        {"no path", head + kSha + " 1\n", "line 4"},
        {"empty path", head + kSha + " 1 \n", "line 4: the path"},
        {"path going up", head + kSha + " 1 ../a.txt\n", "line 4: the path"},
        {"absolute path", head + kSha + " 1 /etc/a.txt\n", "line 4: the path"},
        {"path with a backslash", head + kSha + " 1 bin\\a.txt\n", "line 4: the path"},
        {"path with a dot part", head + kSha + " 1 bin/./a.txt\n", "line 4: the path"},
        {"path with a drive", head + kSha + " 1 C:a.txt\n", "line 4: the path"},
        {"device name", head + kSha + " 1 bin/NUL.txt\n", "line 4: the path"},
        {"control character", head + kSha + " 1 a\x1b.txt\n", "line 4"},
        {"not UTF-8", head + kSha + " 1 a\xff.txt\n", "line 4"},
        {"path too long", head + kSha + " 1 " + std::string(1025, 'a') + "\n", "line 4"},
        {"path twice", head + kSha + " 1 Bin/A.txt\n" + kSha + " 2 bin/a.TXT\n", "recorded twice"},
    };
    for (const auto& row : rows) {
        const RecordReading reading = parseInstallRecord(row.text);
        EXPECT_FALSE(reading.ok()) << row.label;
        EXPECT_NE(reading.problem.find(row.problem), std::string::npos) << row.label << ": " << reading.problem;
        // Most rows carry a valid release line before the fault, so a parser that filled the
        // record as it went would leave 3 here.
        EXPECT_EQ(reading.record.release, 0u) << row.label;
        EXPECT_TRUE(reading.record.archives.empty()) << row.label;
    }
    // the same path in a later archive is one that it wrote over
    EXPECT_TRUE(parseInstallRecord(head + kSha + " 1 a.txt\narchive sha256 upgrade.zip\n" + kSha + " 2 A.TXT\n").ok());
}

// The writer holds to the parser's rules, so a record that could not be read back is stopped
// before it becomes text.
TEST(InstallRecord, ThatMayNotBeWrittenThrows)
{
    InstallRecord record = sampleRecord();
    record.archives[0].files[0].path = "bin\\engine.dll";
    EXPECT_THROW(writeInstallRecord(record), std::invalid_argument);
    // Starts from a valid record again, or the backslash left in the path could cause the second
    // throw as well.
    record = sampleRecord();
    record.archives[1].name = "MAIN.ZIP";
    EXPECT_THROW(writeInstallRecord(record), std::invalid_argument);
}

TEST(InstallRecord, IsSavedInOneStepAndADamagedOneIsNoRecord)
{
    const test::TempDir dir;
    // The record's functions get the folder with its closing slash, while the test helpers below
    // take the plain path.
    const std::string folder = dir.path() + "/";
    // A missing file has a reason of its own, which tells a first installation from a damaged
    // record.
    EXPECT_EQ(readInstallRecord(folder).problem, "no record");

    ASSERT_TRUE(saveInstallRecord(folder, sampleRecord()));
    RecordReading reading = readInstallRecord(folder);
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_TRUE(sameRecord(reading.record, sampleRecord()));

    // saved again over the old one, nothing left beside it
    InstallRecord next = sampleRecord();
    next.release = 43;
    ASSERT_TRUE(saveInstallRecord(folder, next));
    EXPECT_EQ(readInstallRecord(folder).record.release, 43u);
    // One match means that the second save replaced the file and left no temporary or older copy
    // under a related name.
    EXPECT_EQ(test::entriesNamed(dir.path(), "kestrun-install").size(), 1u);
    EXPECT_TRUE(test::entriesNamed(dir.path(), "kestrun-install.record.").empty());
    EXPECT_TRUE(test::entriesNamed(dir.path(), ".kestrun-install").empty());

    // cut short by a power cut or changed by hand: not trusted at all
    const std::string text = test::readFile(dir / "kestrun-install.record");
    // Cuts "LL" and the line end off "BIN/ENGINE.DLL". The shortened path would still be a valid
    // one, so it is the missing line end that gives the damage away.
    test::writeFile(dir / "kestrun-install.record", text.substr(0, text.size() - 3));
    reading = readInstallRecord(folder);
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(reading.record.release, 0u);
    EXPECT_TRUE(reading.record.archives.empty());
}

} // namespace
