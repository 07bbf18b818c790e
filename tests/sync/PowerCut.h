// A power cut at any point of a run's file operations (after SQLite's crash tests and the ALICE study of application
// crash states): the run goes in a child process that ends, as if the power went, just before its n-th operation
// through the engine's file seam; the disk it leaves is then made into what a power cut could leave
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace kestrun::test {

// Passes every call on to the system's writer and appends it to a log, one line of tab-separated fields each:
// "create PATH FD INODE", "write FD", "flush FD", "replace FROM TO", "keep FROM TO KEPT", "remove PATH",
// "folder FOLDER". What a rename replaces and what a removal removes is first linked into undoFolder (as N, the
// operation's number), so that it can be brought back. Before operation stopAt (counted from 0) the process ends at
// once, nothing cleaned up.
class PowerCutWriter : public archive::FileWriter
{
public:
    PowerCutWriter(std::string logPath, std::string undoFolder, std::size_t stopAt);
    ~PowerCutWriter() override;
    PowerCutWriter(const PowerCutWriter&) = delete;
    PowerCutWriter& operator=(const PowerCutWriter&) = delete;

    int create(const std::string& path, intptr_t& handle) override;
    int write(intptr_t handle, const char* data, std::size_t size) override;
    int flush(intptr_t handle) override;
    int replace(const std::string& from, const std::string& to) override;
    int replaceKeeping(const std::string& from, const std::string& to, const std::string& kept) override;
    int remove(const std::string& path) override;
    int flushFolder(const std::string& folder) override;

private:
    // One operation: its number taken (the process ends here when it is stopAt), victim (when given) linked aside, call
    // made with the system's writer, then line logged when it succeeded (or evenWhenFailed). Returns what call does.
    template <typename Call>
    int recorded(const std::string& victim, Call call, const std::string& line, bool evenWhenFailed = false);

    std::mutex m_lock;
    std::string m_logPath;
    std::string m_undoFolder;
    std::size_t m_stopAt;
    std::size_t m_next = 0;
    archive::FileWriter* m_previous;
};

// How a run in a child process ended.
struct CutRun
{
    std::size_t operations = 0; // recorded in the log
    bool cut = false;           // ended by the cut, not by the end of the work
};

// Runs work in a child process whose file operations go through a PowerCutWriter (log and undo folder in workFolder,
// made anew) that ends it before operation stopAt.
CutRun runUntilPowerCut(const std::function<void()>& work, std::size_t stopAt, const std::string& workFolder);

// Turns the disk the cut run left into what a power cut could leave: with namesToo every creation, rename and removal
// whose folder was not flushed after it undone (the latest first); then every file whose data was not flushed after
// its last write left empty, anywhere below rootFolder (the names kept, as a journal that committed them may).
void losePowerCutWrites(const std::string& workFolder, const std::string& rootFolder, bool namesToo);

} // namespace kestrun::test
