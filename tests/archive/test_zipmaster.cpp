// The archive component: stored settings, directory read, errors and the progress sequence
#include "core/archive/ZipMaster.h"
#include "core/common/Settings.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace kestrun;
using namespace kestrun::archive;

namespace {

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

struct Report
{
    int64_t total;
    int32_t perCent;
    bool operator==(const Report&) const = default;
};

class ZipMasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip.OnTotalProgress = [this](TZipMaster& sender, int64_t total, int32_t perCent) {
            EXPECT_EQ(&sender, &zip);
            reports.push_back({total, perCent});
        };
        zip.OnProcessMessages = [this] { ++processed; };
    }

    test::TempDir dir;
    TZipMaster zip;
    std::vector<Report> reports;
    std::size_t processed = 0;
};

} // namespace

TEST_F(ZipMasterTest, StoredSettings)
{
    EXPECT_EQ(zip.ExtrOptions(), ExtrDirNames | ExtrOverWrite);
    EXPECT_TRUE(zip.Unattended());
    EXPECT_EQ(zip.Password(), archivePassword());
    EXPECT_EQ(zip.PasswordReqCount(), 1);
    zip.setPasswordReqCount(40);
    EXPECT_EQ(zip.PasswordReqCount(), 15);
    zip.setDLLDirectory("C:\\VELOR07\\");
    EXPECT_EQ(zip.DLLDirectory(), "C:\\VELOR07\\");
    EXPECT_EQ(zip.EngineErrCode(), 0);
}

TEST_F(ZipMasterTest, ReadsTheDirectoryWhenTheArchiveIsSet)
{
    test::makeZip(dir / "a.zip", {{"x.txt", "12345"}, {"sub/y.txt", "ab"}}, archivePassword());
    zip.setZipFileName(dir / "a.zip");
    EXPECT_EQ(zip.ErrCode(), 0);
    ASSERT_EQ(zip.entries().size(), 3u); // sub/, sub/y.txt, x.txt
    int64_t total = 0;
    for (const TZipEntry& entry : zip.entries())
        total += entry.size;
    EXPECT_EQ(total, 7);
    EXPECT_EQ(reports, (std::vector<Report>{{0, 101}}));
    EXPECT_EQ(processed, 1u);
}

TEST_F(ZipMasterTest, RecordsADirectoryFailureWithoutRaising)
{
    test::writeFile(dir / "page.zip", "<html><body>Not here</body></html>");
    zip.setZipFileName(dir / "page.zip");
    EXPECT_EQ(zip.ErrCode(), ZipError::OpenArchive);
    EXPECT_EQ(zip.ErrMessage(), "Cannot open archive " + (dir / "page.zip") + ": Unrecognized archive format");
    EXPECT_TRUE(zip.entries().empty());
    EXPECT_TRUE(reports.empty());

    zip.setZipFileName(dir.path());
    EXPECT_EQ(zip.ErrCode(), ZipError::OpenArchive);
    EXPECT_EQ(zip.ErrMessage(), "Cannot open archive " + dir.path() + ": Is a directory");
}

// Reports 101 after the directory, then 0 .. 100 of the whole job with the total, then 101 at the end; a large
// entry reports inside itself, and messages run after every report.
TEST_F(ZipMasterTest, ProgressSequence)
{
    const std::string big = randomBytes(10 * 1024 * 1024, 1);
    test::makeZip(dir / "base/a.zip", {{"big.bin", big}, {"small.txt", std::string(1000, 's')}}, archivePassword());
    zip.setExtrBaseDir(dir / "base/");
    zip.setZipFileName(dir / "base/a.zip");
    ASSERT_EQ(zip.Extract(), 0) << zip.ErrMessage();

    const int64_t total = static_cast<int64_t>(big.size()) + 1000;
    ASSERT_GE(reports.size(), 7u); // 101, 0, two inside big.bin, one after each entry, 101
    EXPECT_EQ(reports.front(), (Report{0, 101}));
    EXPECT_EQ(reports[1], (Report{total, 0}));
    EXPECT_EQ(reports[reports.size() - 2], (Report{total, 100}));
    EXPECT_EQ(reports.back(), (Report{0, 101}));
    for (std::size_t i = 2; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, total);
        EXPECT_GE(reports[i].perCent, reports[i - 1].perCent);
    }
    EXPECT_EQ(processed, reports.size());
}

// Entry sizes claimed by a hostile directory neither overflow the job's total nor leave the 0..101 range.
TEST_F(ZipMasterTest, ClaimedSizesBeyondAnyTotalStayInRange)
{
    const uint64_t huge = 0x7FFFFFFFFFFFFFF0;
    test::makeRawZip(dir / "base/huge.zip", {{"a.txt", "hi", 0100644, huge}, {"b.txt", "ho", 0100644, huge}});
    zip.setExtrBaseDir(dir / "base/");
    zip.setZipFileName(dir / "base/huge.zip");
    zip.Extract();
    for (const Report& report : reports) {
        EXPECT_GE(report.total, 0);
        EXPECT_GE(report.perCent, 0);
        EXPECT_LE(report.perCent, 101);
    }
}

// The engine error code outlives the failed extraction; a later good one returns 0 but keeps it.
TEST_F(ZipMasterTest, EngineErrorCodeIsNeverReset)
{
    test::makeZip(dir / "bad.zip", {{"x.txt", "secret"}}, "wrongpw ");
    test::makeZip(dir / "good.zip", {{"x.txt", "secret"}}, archivePassword());
    zip.setExtrBaseDir(dir.path());
    zip.setZipFileName(dir / "bad.zip");
    EXPECT_EQ(zip.Extract(), ZipError::EntryData);
    EXPECT_EQ(zip.EngineErrCode(), ZipError::EntryData);
    zip.setZipFileName(dir / "good.zip");
    EXPECT_EQ(zip.Extract(), 0);
    EXPECT_EQ(zip.ErrMessage(), "");
    EXPECT_EQ(zip.EngineErrCode(), ZipError::EntryData);
}

// A base folder that is missing, is a file, or takes no new file ends before anything is read or written.
TEST_F(ZipMasterTest, BaseFolderMustExistAndTakeFiles)
{
    test::makeZip(dir / "a.zip", {{"x.txt", "x"}}, archivePassword());
    test::writeFile(dir / "file", "");
    std::filesystem::create_directory(dir / "readonly");
    std::filesystem::permissions(dir / "readonly", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    struct Case
    {
        std::string base;
        int32_t code;
        std::string text;
    };
    std::vector<Case> cases = {
        {dir / "missing/", ZipError::BaseDirMissing, "Extraction folder does not exist: " + (dir / "missing/")},
        {dir / "file/", ZipError::BaseDirMissing, "Extraction folder does not exist: " + (dir / "file/")},
        {"Q:\\VELOR07\\", ZipError::BaseDirMissing, "Extraction folder does not exist: Q:\\VELOR07\\"},
    };
    // root, and Windows for folders, write into a read-only folder all the same
    if (!std::ofstream(dir / "readonly/probe"))
        cases.push_back({dir / "readonly/", ZipError::BaseDirNotWritable,
                         "Cannot create a file in the extraction folder: " + (dir / "readonly/")});
    for (const Case& c : cases) {
        zip.setExtrBaseDir(c.base);
        zip.setZipFileName(dir / "a.zip");
        EXPECT_EQ(zip.Extract(), c.code) << c.base;
        EXPECT_EQ(zip.ErrMessage(), c.text);
        EXPECT_EQ(zip.EngineErrCode(), 0);
    }
    EXPECT_FALSE(test::readFile(dir / "file").size());
}

// With no password, the request for one is answered with none; the engine's failure is what shows.
TEST_F(ZipMasterTest, MissingPassword)
{
    test::makeZip(dir / "a.zip", {{"x.txt", "secret"}}, archivePassword());
    zip.setPassword("");
    zip.setExtrBaseDir(dir.path());
    zip.setZipFileName(dir / "a.zip");
    EXPECT_EQ(zip.Extract(), ZipError::EntryData);
    EXPECT_EQ(zip.ErrMessage(), "x.txt: Passphrase required for this entry");
}
