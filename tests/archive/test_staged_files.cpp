// An update put in place as a whole: the files of several extractions wait beside their targets, then all take their
// places together, or none does
#include "ArchiveTest.h"
#include "core/archive/ArchiveFile.h"
#include "core/archive/StagedFiles.h"
#include "core/common/Settings.h"

#include <cerrno>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;

namespace {

// The system's calls, except that the rename number failAt (counted from 1, with or without the old file kept) fails
// as a full folder would.
class FailingRename : public FileWriter
{
public:
    explicit FailingRename(int failAt) : m_failAt(failAt), m_previous(setFileWriter(this))
    {
    }
    ~FailingRename() override
    {
        setFileWriter(m_previous);
    }
    FailingRename(const FailingRename&) = delete;
    FailingRename& operator=(const FailingRename&) = delete;

    int replace(const std::string& from, const std::string& to) override
    {
        return ++m_renames == m_failAt ? ENOSPC : FileWriter::replace(from, to);
    }
    int replaceKeeping(const std::string& from, const std::string& to, const std::string& kept) override
    {
        return ++m_renames == m_failAt ? ENOSPC : FileWriter::replaceKeeping(from, to, kept);
    }

private:
    int m_failAt;
    int m_renames = 0;
    FileWriter* m_previous;
};

// A proof that takes only the content "good".
class ContentIs : public ContentProof
{
public:
    void update(const char* data, std::size_t size) override
    {
        m_seen.append(data, size);
    }
    bool matches() override
    {
        return m_seen.find("bad") == std::string::npos;
    }

private:
    std::string m_seen;
};

class StagedUpdate : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        test::writeFile(base + "/KORVINAX.EXE", "MZ old");
        test::writeFile(base + "/HELP/index.txt", "old help");
        test::writeFile(base + "/kept.txt", "not in the release");
        zip.setExtrBaseDir(base);
        zip.setStaging(&staging);
    }

    // Unpacks both archives of the release into staging, main.zip's entries first.
    std::string unpackRelease(const std::string& upgradeHelp)
    {
        test::makeZip(archive, {{"KORVINAX.EXE", "MZ new"}, {"NEW/added.txt", "added"}}, archivePassword());
        if (std::string failure = unzip(archive); !failure.empty())
            return failure;
        const std::string upgrade = base + "/upgrade.zip";
        // into main.zip's folders too, where a stopped run's leftovers are cleared first: not the files waiting
        test::makeZip(upgrade, {{"HELP/index.txt", upgradeHelp}, {"NEW/more.txt", "more"}}, archivePassword());
        zip.setZipFileName(upgrade);
        return unzip(upgrade);
    }

    void expectOldRelease()
    {
        EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ old");
        EXPECT_EQ(test::readFile(base + "/HELP/index.txt"), "old help");
        EXPECT_FALSE(fs::exists(base + "/NEW/added.txt"));
        EXPECT_EQ(test::readFile(base + "/kept.txt"), "not in the release");
        EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
    }

    StagedFiles staging;
};

} // namespace

TEST_F(StagedUpdate, NothingTakesItsPlaceBeforeAllAreWrittenThenAllDo)
{
    ASSERT_EQ(unpackRelease("new help"), "");
    EXPECT_EQ(staging.size(), 4u);
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ old");
    EXPECT_EQ(test::readFile(base + "/HELP/index.txt"), "old help");
    std::string failed;
    ASSERT_EQ(staging.place(failed), 0) << failed;
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ new");
    EXPECT_EQ(test::readFile(base + "/HELP/index.txt"), "new help");
    EXPECT_EQ(test::readFile(base + "/NEW/added.txt"), "added");
    EXPECT_EQ(test::readFile(base + "/NEW/more.txt"), "more");
    EXPECT_EQ(test::readFile(base + "/kept.txt"), "not in the release");
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
}

// A later archive that fails (here its content is not the release's) leaves the earlier archive's files unplaced.
TEST_F(StagedUpdate, AFailedArchiveLeavesTheInstalledReleaseAsItWas)
{
    zip.setContentProofs([](const std::string& name) -> std::unique_ptr<ContentProof> {
        return name == "HELP/index.txt" ? std::make_unique<ContentIs>() : nullptr;
    });
    EXPECT_EQ(unpackRelease("bad help"), "Unzip Error:11: HELP/index.txt: content differs from the release");
    staging.discard();
    expectOldRelease();
}

// Each rename of the final phase failing in turn: the targets renamed before it are put back, a target that was not
// there before is removed again.
TEST_F(StagedUpdate, AFailedRenamePutsBackWhatWasPlaced)
{
    std::set<std::string> failedEntries;
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE("rename " + std::to_string(failAt) + " fails");
        ASSERT_EQ(unpackRelease("new help"), "");
        std::string failed;
        {
            const FailingRename disk(failAt);
            EXPECT_EQ(staging.place(failed), ENOSPC);
        }
        failedEntries.insert(failed);
        EXPECT_EQ(staging.size(), 0u);
        expectOldRelease();
    }
    EXPECT_EQ(failedEntries,
              (std::set<std::string>{"KORVINAX.EXE", "NEW/added.txt", "HELP/index.txt", "NEW/more.txt"}));
}
