// The work stopped from a progress report (the user confirmed Cancel): the exception passes through UnzipFile, the
// entry being written is removed and the file it would replace stays as it was, the entries written before stay
// whole, the archive stays, every file is closed
#include "ArchiveTest.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;
using test::StopRequested;

namespace {

// The files open in this process; 0 where the system does not tell (under Wine, /proc is the server's view).
std::size_t openFiles()
{
    std::size_t count = 0;
#ifdef __linux__
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/self/fd", error); !error && it != fs::end(it); it.increment(error))
        ++count;
#endif
    return count;
}

class StopTest : public ArchiveTest
{
protected:
    // The entries whose files hold all their new content at this moment.
    std::set<std::string> wholeEntries()
    {
        std::set<std::string> whole;
        for (const auto& [name, content] : files)
            if (fs::exists(base + "/" + name) && test::readFile(base + "/" + name) == content)
                whole.insert(name);
        return whole;
    }

    // Puts the files of an earlier version in place, or none.
    void startWith(bool earlierVersion)
    {
        for (const auto& [name, content] : files) {
            fs::remove(base + "/" + name);
            if (earlierVersion)
                test::writeFile(base + "/" + name, "earlier " + name);
        }
    }

    // The entries finished at this moment: whole in their places, or whole beside them, waiting with others to be
    // flushed and renamed (big.bin is never whole beside its place at a report: the reports inside an entry come
    // every 4 MB, and its last piece is smaller).
    std::set<std::string> finishedEntries()
    {
        std::set<std::string> finished = wholeEntries();
        for (const std::string& temporary : test::temporaryFiles(base)) {
            const std::size_t slash = temporary.rfind('/') + 1; // npos + 1 is 0
            const std::string name =
                temporary.substr(0, slash) +
                temporary.substr(slash + 1, temporary.size() - slash - 1 - 15); // ".kestrun-xxxxxx"
            const auto entry = files.find(name);
            if (entry != files.end() && test::readFile(base + "/" + temporary) == entry->second)
                finished.insert(name);
        }
        return finished;
    }

    // Each report's moment as the callback sees it: which entries are finished then, and stay when the work stops.
    std::vector<std::set<std::string>> dryRun(bool earlierVersion)
    {
        std::vector<std::set<std::string>> moments;
        startWith(earlierVersion);
        zip.OnTotalProgress = [&](TZipMaster&, int64_t, int32_t) {
            moments.push_back(finishedEntries());
            partialSeen |= !test::temporaryFiles(base).empty() && !moments.back().count("big.bin");
        };
        zip.OnProcessMessages = nullptr;
        test::writeFile(dir / "copy.zip", test::readFile(archive));
        EXPECT_EQ(unzip(archive), "");
        fs::rename(dir / "copy.zip", archive);
        return moments;
    }

    bool partialSeen = false;
    const test::ArchiveFiles files = {
        {"a.txt", "first entry\n"},
        {"big.bin", test::mixedBytes(10 * 1024 * 1024 + 5, 7)},
        {"c/d.txt", "last entry\n"},
    };
};

} // namespace

// With nothing there before, and over an earlier version of every file: at each stop, every file is either whole
// and new (each entry finished before the stop) or exactly what it was, and no temporary file stays.
TEST_F(StopTest, AtEveryReportTheEntryBeingWrittenGoesAndTheOthersStayWhole)
{
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"traditional", [&] { test::makeZip(archive, files, archivePassword()); }},
        {"AES", [&] { test::makeAesZip(archive, files, archivePassword()); }},
    };
    for (const auto& [kind, make] : kinds) {
        make();
        const std::string archiveBytes = test::readFile(archive);
        for (const bool earlierVersion : {false, true}) {
            partialSeen = false;
            const auto moments = dryRun(earlierVersion);
            ASSERT_GE(moments.size(), 7u); // 101, 0, two inside big.bin, one after each entry, 101
            ASSERT_TRUE(partialSeen);      // some reports come while big.bin is half-written beside its place
            // over an earlier version, the reports of one callback are enough: the other runs at the same moments
            for (const bool fromMessages : {false, true}) {
                if (fromMessages && earlierVersion)
                    continue;
                for (std::size_t stopAt = 0; stopAt < moments.size(); ++stopAt) {
                    SCOPED_TRACE(std::string(kind) + (earlierVersion ? " over an earlier version" : "") +
                                 (fromMessages ? " messages " : " progress ") + std::to_string(stopAt));
                    startWith(earlierVersion);
                    std::size_t reports = 0;
                    const auto stop = [&] {
                        if (reports++ == stopAt)
                            throw StopRequested();
                    };
                    zip.OnTotalProgress = [&](TZipMaster&, int64_t, int32_t) {
                        if (!fromMessages)
                            stop();
                    };
                    zip.OnProcessMessages = [&] {
                        if (fromMessages)
                            stop();
                    };
                    const std::size_t filesBefore = openFiles();
                    EXPECT_THROW(UnzipFile(zip, archive), StopRequested);
                    EXPECT_EQ(openFiles(), filesBefore);
                    EXPECT_EQ(test::readFile(archive), archiveBytes);
                    EXPECT_EQ(wholeEntries(), moments[stopAt]);
                    std::set<std::string> present;
                    for (const std::string& path : test::tree(base))
                        if (path != "main.zip" && fs::is_regular_file(base + "/" + path))
                            present.insert(path);
                    std::set<std::string> expected = moments[stopAt];
                    for (const auto& [name, content] : files)
                        if (earlierVersion && !expected.count(name)) {
                            EXPECT_EQ(test::readFile(base + "/" + name), "earlier " + name);
                            expected.insert(name);
                        }
                    EXPECT_EQ(present, expected); // nothing half-written is left, beside its place or in it
                }
            }
        }
    }
}
