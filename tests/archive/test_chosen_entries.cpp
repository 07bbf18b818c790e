// A chosen set of entries unpacked from an archive file whose other bytes were never written (a sparse file)
#include "ArchiveTest.h"
#include "core/archive/ArchiveFile.h"
#include "core/archive/EntryData.h"
#include "core/archive/ZipDirectory.h"
#include "core/archive/ZipEngine.h"
#include "core/common/Settings.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;

namespace {

const test::ArchiveFiles kFiles = {
    {"a.txt", "first entry\n"},
    {"sub/b.bin", test::mixedBytes(300 * 1024)},
    {"sub/c.txt", "not chosen\n"},
    {"d.txt", "last entry\n"},
};

// Copies the archive full into a sparse file at spool of the same length that holds only the central directory with
// its end records and the stored spans (local header to data descriptor) of the entries named in kept.
void copySpans(const std::string& full, const std::string& spool, const std::unordered_set<std::string>& kept)
{
    InputFile source;
    ASSERT_EQ(source.open(full), 0);
    const ZipDirectory directory = readZipDirectory(source);
    ASSERT_EQ(directory.error, "");
    const auto copy = [&](uint64_t from, uint64_t to) {
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        ASSERT_EQ(source.readAt(from, bytes.data(), bytes.size()), 0);
        ASSERT_EQ(writeSpan(spool, from, bytes.data(), bytes.size()), 0);
    };
    ASSERT_EQ(createSparseFile(spool, source.size()), 0);
    uint64_t directoryStart = 0; // the limit of the entry stored last
    for (const ZipEntry& entry : directory.entries) {
        directoryStart = std::max(directoryStart, entry.limit);
        if (!kept.count(entry.name))
            continue;
        const EntryData data(source, entry, archivePassword());
        ASSERT_FALSE(data.failure()) << data.failure()->text;
        copy(entry.localOffset, data.storedEnd());
    }
    copy(directoryStart, source.size());
}

class ChosenEntries : public ArchiveTest
{
protected:
    std::string full = dir / "full.zip";
};

} // namespace

TEST_F(ChosenEntries, SparseFileReadsAsZerosWhereNothingWasWritten)
{
    const std::string path = dir / "spool";
    ASSERT_EQ(createSparseFile(path, 10000), 0);
    ASSERT_EQ(writeSpan(path, 4000, "span", 4), 0);
    std::string expected(10000, '\0');
    expected.replace(4000, 4, "span");
    EXPECT_EQ(test::readFile(path), expected);
    EXPECT_EQ(createSparseFile(path, 10), 0); // an existing file is replaced
    EXPECT_EQ(test::readFile(path), std::string(10, '\0'));
    EXPECT_EQ(writeSpan(dir / "missing", 0, "x", 1), ENOENT);
}

// Only the chosen entries are read, written and counted: the bytes of the others are holes, and an old file of an
// entry not chosen stays as it was.
TEST_F(ChosenEntries, UnpacksOnlyTheChosenEntries)
{
    const std::unordered_set<std::string> chosen = {"sub/b.bin", "d.txt"};
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"traditional", [&] { test::makeZip(full, kFiles, archivePassword()); }},
        {"stored", [&] { test::makeArchiveWith(full, kFiles, "zip -q -r -0"); }},
        {"AES-256", [&] { test::makeAesZip(full, kFiles, archivePassword()); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        fs::remove_all(base);
        fs::create_directories(base);
        make();
        copySpans(full, archive, chosen);
        test::writeFile(base + "/a.txt", "old a\n");
        test::writeFile(base + "/d.txt", "old d\n");
        zip.setChosenEntries(chosen);
        zip.setExtrBaseDir(base);
        zip.setZipFileName(archive);
        EXPECT_EQ(zip.ReplacedFiles(), std::vector<std::string>{"d.txt"});
        int64_t total = 0;
        zip.OnTotalProgress = [&](TZipMaster&, int64_t size, int32_t) { total = std::max(total, size); };

        EXPECT_EQ(unzip(archive), "");
        const int64_t chosenBytes = static_cast<int64_t>(kFiles.at("sub/b.bin").size() + kFiles.at("d.txt").size());
        EXPECT_EQ(total, chosenBytes);
        EXPECT_EQ(zip.bytesWritten(), chosenBytes);
        EXPECT_EQ(test::readFile(base + "/sub/b.bin"), kFiles.at("sub/b.bin"));
        EXPECT_EQ(test::readFile(base + "/d.txt"), kFiles.at("d.txt"));
        EXPECT_EQ(test::readFile(base + "/a.txt"), "old a\n");
        EXPECT_FALSE(fs::exists(base + "/sub/c.txt"));
        EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
        zip.OnTotalProgress = nullptr;
    }
}

// A chosen entry whose bytes were never written reads as zeros: refused as damaged, its old file kept.
TEST_F(ChosenEntries, ChosenEntryWithoutItsBytesFails)
{
    const std::string& content = kFiles.at("sub/b.bin");
    // the whole span absent, or (stored, so the content lies in the archive as it is) only a part of its data
    test::makeZip(full, kFiles, archivePassword());
    copySpans(full, archive, {"d.txt"});
    test::writeFile(base + "/sub/b.bin", "old b\n");
    zip.setChosenEntries(std::unordered_set<std::string>{"sub/b.bin", "d.txt"});
    EXPECT_EQ(unzip(archive), "Unzip Error:10: sub/b.bin: Damaged local header");
    EXPECT_EQ(test::readFile(base + "/sub/b.bin"), "old b\n");
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(archive));

    test::makeArchiveWith(full, kFiles, "zip -q -r -0");
    copySpans(full, archive, {"sub/b.bin", "d.txt"});
    const std::size_t hole = test::readFile(full).find(content.substr(100000, 64));
    ASSERT_NE(hole, std::string::npos);
    ASSERT_EQ(writeSpan(archive, hole, std::string(4096, '\0').data(), 4096), 0);
    const std::string message = unzip(archive);
    EXPECT_EQ(message.rfind("Unzip Error:11: sub/b.bin: ZIP bad CRC: 0x", 0), 0u) << message;
    EXPECT_EQ(test::readFile(base + "/sub/b.bin"), "old b\n");
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
}

TEST_F(ChosenEntries, NameNotInTheDirectoryIsRefused)
{
    test::makeZip(full, kFiles, archivePassword());
    copySpans(full, archive, {"d.txt"});
    zip.setChosenEntries(std::unordered_set<std::string>{"d.txt", "missing.txt"});

    EXPECT_EQ(unzip(archive), "Unzip Error:1: Cannot open archive " + archive + ": Damaged central directory");
    EXPECT_FALSE(fs::exists(base + "/d.txt"));
    EXPECT_TRUE(fs::exists(archive));

    struct NoSink : EngineSink
    {
        void bytesDone(int64_t) override
        {
        }
        void error(int32_t, const std::string& text) override
        {
            ADD_FAILURE() << text;
        }
        void passwordRequest() override
        {
            ADD_FAILURE();
        }
    } sink;
    EngineJob job{archive,  base + "/", archivePassword(), std::unordered_set<std::string>{"missing.txt"},
                  nullptr, {},          nullptr};
    std::string failure;
    EXPECT_EQ(runEngine(job, sink, failure), -1);
    EXPECT_EQ(failure, "Damaged central directory");
    EXPECT_EQ(test::tree(base), std::vector<std::string>{"main.zip"});
}
