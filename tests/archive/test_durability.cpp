// What a power cut or a killed run may leave: each entry's data on the disk before its rename, in batches, the folders
// flushed after the renames; a replaced file keeps its permissions; temporary files of a stopped run cleared
#include "ArchiveTest.h"
#include "core/archive/ArchiveFile.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Settings.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;

namespace {

// The system's file calls, each recorded as "<call> <temporary file's target name or folder>"; a batch is put in
// place on a thread of its own while the next one is written, so the record is kept under a lock.
class RecordingWriter : public FileWriter
{
public:
    RecordingWriter() : m_previous(setFileWriter(this))
    {
    }
    ~RecordingWriter() override
    {
        setFileWriter(m_previous);
    }
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    int create(const std::string& path, intptr_t& handle) override
    {
        const int error = FileWriter::create(path, handle);
        if (error == 0) {
            const std::lock_guard lock(m_mutex);
            m_names[handle] = entryOf(path);
        }
        return error;
    }
    int write(intptr_t handle, const char* data, std::size_t size) override
    {
        {
            const std::lock_guard lock(m_mutex);
            const std::string call = "write " + m_names[handle];
            if (calls.empty() || calls.back() != call)
                calls.push_back(call);
        }
        return FileWriter::write(handle, data, size);
    }
    int flush(intptr_t handle) override
    {
        std::string name;
        {
            const std::lock_guard lock(m_mutex);
            name = m_names[handle];
            calls.push_back("flush " + name);
        }
        return name == failingFlush ? EIO : FileWriter::flush(handle);
    }
    int replace(const std::string& from, const std::string& to) override
    {
        record("rename " + entryOf(from));
        return entryOf(from) == failingRename ? EIO : FileWriter::replace(from, to);
    }
    int flushFolder(const std::string& folder) override
    {
        record("folder " + fs::path(folder).parent_path().filename().string());
        return FileWriter::flushFolder(folder);
    }

    std::vector<std::string> calls; // read once the unpacking is over
    std::string failingFlush;       // the entry whose flush fails as a disk that gives up does
    std::string failingRename;      // the entry whose rename fails

private:
    void record(std::string call)
    {
        const std::lock_guard lock(m_mutex);
        calls.push_back(std::move(call));
    }

    // "sub/.a.txt.kestrun-xxxxxx" -> "a.txt"
    static std::string entryOf(const std::string& temporary)
    {
        const std::string name = fs::path(temporary).filename().string();
        return name.substr(1, name.size() - 1 - std::string(".kestrun-xxxxxx").size());
    }

    std::mutex m_mutex;
    std::map<intptr_t, std::string> m_names;
    FileWriter* m_previous;
};

std::vector<std::string> callsOf(const std::vector<std::string>& calls, const std::string& kind)
{
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(kind + " ", 0) == 0)
            found.push_back(call.substr(kind.size() + 1));
    return found;
}

} // namespace

// Every entry's data is flushed after its last write and before its rename; the flushes of many small entries come
// together, then their renames, then one flush of each folder they went to. Nothing is left to flush at the end.
TEST_F(ArchiveTest, EachFileIsOnTheDiskBeforeItTakesItsPlace)
{
    test::ArchiveFiles files;
    for (int i = 0; i < 150; ++i)
        files[(i % 2 ? "sub/" : "") + std::to_string(1000 + i) + ".dat"] = "entry " + std::to_string(i);
    test::writeFile(base + "/1000.dat", "old");
    test::makeZip(archive, files, archivePassword());
    RecordingWriter recorder;
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(files);
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});

    const std::vector<std::string>& calls = recorder.calls;
    const auto at = [&](const std::string& call) {
        return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    };
    for (const auto& [path, content] : files) {
        const std::string name = fs::path(path).filename().string();
        SCOPED_TRACE(name);
        ASSERT_LT(at("rename " + name), calls.size());
        EXPECT_LT(at("write " + name), at("flush " + name));
        EXPECT_LT(at("flush " + name), at("rename " + name));
        const std::string folder = path.rfind("sub/", 0) == 0 ? "sub" : "VELOR07";
        // the folder flushed after this rename: the last flush of that folder comes later
        const auto lastFolderFlush =
            calls.size() - 1 -
            static_cast<std::size_t>(std::find(calls.rbegin(), calls.rend(), "folder " + folder) - calls.rbegin());
        EXPECT_LT(at("rename " + name), lastFolderFlush);
    }
    EXPECT_EQ(callsOf(calls, "rename").size(), files.size());
    EXPECT_EQ(callsOf(calls, "flush").size(), files.size());
    // in batches: far fewer folder flushes than files, and flushes that follow each other
    EXPECT_LE(callsOf(calls, "folder").size(), 2 * (files.size() / 32 + 1));
    // the first batch's files are all flushed before the first of them is renamed
    const auto firstRename = std::find_if(calls.begin(), calls.end(),
                                          [](const std::string& call) { return call.rfind("rename ", 0) == 0; });
    EXPECT_GE(callsOf({calls.begin(), firstRename}, "flush").size(), 32u);
}

// Where every file may go unflushed but the ones that replace a file (a first installation), an entry that replaces a
// file is still on the disk before its rename and its folder flushed after it; a new file is renamed without waiting,
// and a folder that only new files went to is not flushed.
TEST_F(ArchiveTest, WithoutFlushingNewFilesAReplacedFileIsStillOnTheDiskFirst)
{
    test::ArchiveFiles files;
    for (int i = 0; i < 40; ++i)
        files[(i % 2 ? "sub/" : "") + std::to_string(1000 + i) + ".dat"] = "entry " + std::to_string(i);
    test::writeFile(base + "/1000.dat", "old");
    test::writeFile(base + "/1010.dat", "old");
    test::makeZip(archive, files, archivePassword());
    zip.setFlushNewFiles(false);
    RecordingWriter recorder;
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(files);
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});

    const std::vector<std::string>& calls = recorder.calls;
    std::vector<std::string> flushed = callsOf(calls, "flush");
    std::sort(flushed.begin(), flushed.end());
    EXPECT_EQ(flushed, (std::vector<std::string>{"1000.dat", "1010.dat"}));
    EXPECT_EQ(callsOf(calls, "rename").size(), files.size());
    for (const std::string name : {"1000.dat", "1010.dat"}) {
        const auto flushed = std::find(calls.begin(), calls.end(), "flush " + name);
        const auto renamed = std::find(calls.begin(), calls.end(), "rename " + name);
        EXPECT_LT(flushed, renamed) << name;
        EXPECT_NE(std::find(renamed, calls.end(), "folder VELOR07"), calls.end()) << name;
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "folder sub"), 0);
}

// A flush that fails in the middle of a batch fails that entry: the entries before it take their places, that one and
// the ones after it leave their targets as they were and nothing of their own.
TEST_F(ArchiveTest, AFailedFlushKeepsTheEntriesBeforeIt)
{
    test::ArchiveFiles files;
    std::vector<test::RawEntry> entries; // in this order
    for (int i = 0; i < 6; ++i) {
        const std::string name = std::to_string(100 + i) + ".dat";
        files[name] = "new " + name;
        entries.push_back({name, files[name]});
        test::writeFile(base + "/" + name, "old " + name);
    }
    test::makeRawZip(archive, entries);
    RecordingWriter recorder;
    recorder.failingFlush = "103.dat";
    EXPECT_EQ(unzip(archive), "Unzip Error:12: Cannot write 103.dat: Input/output error");
    for (const auto& [name, content] : files)
        EXPECT_EQ(test::readFile(base + "/" + name), (name < "103.dat" ? "new " : "old ") + name);
    EXPECT_EQ(callsOf(recorder.calls, "rename"), (std::vector<std::string>{"100.dat", "101.dat", "102.dat"}));
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
}

// A full batch is put in place on a thread of its own while the next one is written: a flush or rename that fails there
// still ends the unpacking with that entry's write error, never as done, and the entries before it keep their content.
TEST_F(ArchiveTest, AFailureInABatchPlacedWhileTheNextIsWrittenEndsTheUnpacking)
{
    test::ArchiveFiles files;
    std::vector<test::RawEntry> entries; // more than a batch holds
    for (int i = 0; i < 100; ++i) {
        const std::string name = std::to_string(100 + i) + ".dat";
        files[name] = "new " + name;
        entries.push_back({name, files[name]});
        test::writeFile(base + "/" + name, "old " + name);
    }
    test::makeRawZip(archive, entries);
    for (const bool failingFlush : {true, false}) {
        SCOPED_TRACE(failingFlush ? "a flush fails" : "a rename fails");
        RecordingWriter recorder;
        (failingFlush ? recorder.failingFlush : recorder.failingRename) = "109.dat";
        EXPECT_EQ(unzip(archive), "Unzip Error:12: Cannot write 109.dat: Input/output error");
        for (int i = 100; i < 109; ++i)
            EXPECT_EQ(test::readFile(base + "/" + std::to_string(i) + ".dat"), "new " + std::to_string(i) + ".dat");
        EXPECT_EQ(test::readFile(base + "/109.dat"), "old 109.dat");
        EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
    }
}

// A replaced file keeps the permissions it had (on Windows the read-only mark); a new file gets the system's default.
TEST_F(ArchiveTest, AReplacedFileKeepsItsPermissions)
{
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    test::writeFile(base + "/private.txt", "old");
    fs::permissions(base + "/private.txt", ownerOnly);
    const fs::perms before = fs::status(base + "/private.txt").permissions();
    test::writeFile(base + "/default.txt", "made here");
    const fs::perms fresh = fs::status(base + "/default.txt").permissions();
    fs::remove(base + "/default.txt");

    test::makeZip(archive, {{"private.txt", "new"}, {"new.txt", "new"}}, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(test::readFile(base + "/private.txt"), "new");
    EXPECT_EQ(fs::status(base + "/private.txt").permissions(), before);
    EXPECT_EQ(fs::status(base + "/new.txt").permissions(), fresh);
}

// The temporary files a killed run left are removed when the next run first writes into their folder; folders this
// archive does not write into, look-alike names and the archive keep theirs.
TEST_F(ArchiveTest, TemporaryFilesOfAKilledRunAreRemovedByTheNext)
{
    const std::vector<std::string> stale = {".KORVINAX.EXE.kestrun-abc123", ".other.kestrun-zz0009",
                                            "sub/.a.txt.kestrun-0a1b2c"};
    const std::vector<std::string> kept = {".README.TXT.kestrun-ABC123", ".x.kestrun-abc12", "x.kestrun-abc123",
                                           ".x.kestrun-abc1234", "untouched/.a.txt.kestrun-0a1b2c"};
    for (const std::string& name : stale)
        test::writeFile(base + "/" + name, "left by a killed run");
    for (const std::string& name : kept)
        test::writeFile(base + "/" + name, "not ours to remove");
    test::makeZip(archive, {{"KORVINAX.EXE", "MZ new"}, {"sub/a.txt", "a"}}, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(base + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(test::readFile(base + "/" + name), "not ours to remove") << name;
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), "MZ new");

    // an archive named as a temporary file is not taken for one
    const std::string lookAlike = base + "/.main.zip.kestrun-abc123";
    test::makeZip(lookAlike, {{"b.txt", "b"}}, archivePassword());
    zip.setExtrBaseDir(base + "/");
    zip.setZipFileName(lookAlike);
    EXPECT_EQ(zip.Extract(), 0);
    EXPECT_TRUE(fs::exists(lookAlike));
    EXPECT_EQ(test::readFile(base + "/b.txt"), "b");
}
