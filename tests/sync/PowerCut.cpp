// A power cut at any point of a run's file operations
#include "PowerCut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kestrun::test {

namespace {

constexpr int kCutStatus = 86;

std::string undoPath(const std::string& folder, std::size_t number)
{
    return folder + "/" + std::to_string(number);
}

// The folder of path, or folder itself, without a closing delimiter: how flushes and names are matched.
std::string folderKey(std::string path, bool isFolder)
{
    if (!isFolder)
        path = path.substr(0, path.rfind('/'));
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

} // namespace

PowerCutWriter::PowerCutWriter(std::string logPath, std::string undoFolder, std::size_t stopAt)
    : m_logPath(std::move(logPath)), m_undoFolder(std::move(undoFolder)), m_stopAt(stopAt),
      m_previous(archive::setFileWriter(this))
{
}

PowerCutWriter::~PowerCutWriter()
{
    archive::setFileWriter(m_previous);
}

template <typename Call>
int PowerCutWriter::recorded(const std::string& victim, Call call, const std::string& line, bool evenWhenFailed)
{
    const std::lock_guard lock(m_lock);
    const std::size_t number = m_next++;
    if (number == m_stopAt)
        ::_exit(kCutStatus);
    if (!victim.empty() && exists(victim))
        ::link(victim.c_str(), undoPath(m_undoFolder, number).c_str());
    const int error = call(archive::systemFileWriter());
    if (error != 0 && !evenWhenFailed)
        return error;
    const int fd = ::open(m_logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const std::string text = std::to_string(number) + "\t" + line + "\n";
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ::_exit(1);
    ::close(fd);
    return error;
}

int PowerCutWriter::create(const std::string& path, intptr_t& handle)
{
    std::string line;
    return recorded(
        {},
        [&](FileWriter& system) {
            const int error = system.create(path, handle);
            struct stat info
            {
            };
            if (error == 0 && ::fstat(static_cast<int>(handle), &info) == 0) // the line is recorded after the call
                line = "create\t" + path + "\t" + std::to_string(handle) + "\t" + std::to_string(info.st_ino);
            return error;
        },
        line);
}

int PowerCutWriter::write(intptr_t handle, const char* data, std::size_t size)
{
    return recorded(
        {}, [&](FileWriter& system) { return system.write(handle, data, size); },
        "write\t" + std::to_string(handle), true);
}

int PowerCutWriter::flush(intptr_t handle)
{
    return recorded(
        {}, [&](FileWriter& system) { return system.flush(handle); }, "flush\t" + std::to_string(handle));
}

int PowerCutWriter::replace(const std::string& from, const std::string& to)
{
    return recorded(
        to, [&](FileWriter& system) { return system.replace(from, to); }, "replace\t" + from + "\t" + to);
}

int PowerCutWriter::replaceKeeping(const std::string& from, const std::string& to, const std::string& kept)
{
    return recorded(
        to, [&](FileWriter& system) { return system.replaceKeeping(from, to, kept); },
        "keep\t" + from + "\t" + to + "\t" + kept);
}

int PowerCutWriter::remove(const std::string& path)
{
    return recorded(
        path, [&](FileWriter& system) { return system.remove(path); }, "remove\t" + path);
}

int PowerCutWriter::flushFolder(const std::string& folder)
{
    return recorded(
        {}, [&](FileWriter& system) { return system.flushFolder(folder); }, "folder\t" + folder);
}

CutRun runUntilPowerCut(const std::function<void()>& work, std::size_t stopAt, const std::string& workFolder)
{
    fs::remove_all(workFolder);
    fs::create_directories(workFolder + "/undo");
    const std::string log = workFolder + "/operations";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        {
            const PowerCutWriter writer(log, workFolder + "/undo", stopAt);
            work();
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != kCutStatus))
        throw std::runtime_error("the run in the child process failed: status " + std::to_string(status));
    CutRun run;
    run.cut = WEXITSTATUS(status) == kCutStatus;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        ++run.operations;
    return run;
}

void losePowerCutWrites(const std::string& workFolder, const std::string& rootFolder, bool namesToo)
{
    std::vector<std::vector<std::string>> operations; // number, kind, arguments
    {
        std::ifstream in(workFolder + "/operations");
        for (std::string line; std::getline(in, line);)
            operations.push_back(fieldsOf(line));
    }
    const auto undone = [&](std::size_t number) { return undoPath(workFolder + "/undo", number); };
    // a name is on the disk once its folder was flushed after it was made
    const auto flushedAfter = [&](std::size_t at, const std::string& folder) {
        for (std::size_t later = at + 1; later < operations.size(); ++later) {
            if (operations[later][1] == "folder" && folderKey(operations[later][2], true) == folder)
                return true;
        }
        return false;
    };
    for (std::size_t at = operations.size(); at-- > 0;) {
        const std::vector<std::string>& op = operations[at];
        const std::string& kind = op[1];
        if (!namesToo || kind == "write" || kind == "flush" || kind == "folder" ||
            flushedAfter(at, folderKey(op[2], false)))
            continue;
        const std::size_t number = std::stoul(op[0]);
        if (kind == "create") {
            struct stat info
            {
            };
            if (::lstat(op[2].c_str(), &info) == 0 && std::to_string(info.st_ino) == op[4])
                ::unlink(op[2].c_str());
        } else if (kind == "replace" || kind == "keep") {
            ::rename(op[3].c_str(), op[2].c_str()); // the new file back under its temporary name
            if (exists(undone(number)))
                ::rename(undone(number).c_str(), op[3].c_str());
            if (kind == "keep")
                ::unlink(op[4].c_str());
        } else if (kind == "remove" && exists(undone(number))) {
            ::rename(undone(number).c_str(), op[2].c_str());
        }
    }
    // a file's data is on the disk once it was flushed after its last write: the files are known by their inodes,
    // which every name above keeps
    std::map<std::string, std::string> inodeOfHandle;
    std::map<std::string, bool> unflushed; // by inode
    for (const std::vector<std::string>& op : operations) {
        if (op[1] == "create")
            inodeOfHandle[op[3]] = op[4];
        else if (op[1] == "write")
            unflushed[inodeOfHandle[op[2]]] = true;
        else if (op[1] == "flush")
            unflushed[inodeOfHandle[op[2]]] = false;
    }
    for (const auto& entry : fs::recursive_directory_iterator(rootFolder)) {
        struct stat info
        {
        };
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            unflushed[std::to_string(info.st_ino)])
            ::truncate(entry.path().c_str(), 0);
    }
}

} // namespace kestrun::test
