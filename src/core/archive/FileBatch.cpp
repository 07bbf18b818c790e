// Entries put in their places together: one round of flushes, the renames, the folders' flushes
#include "core/archive/FileBatch.h"

#include <algorithm>
#include <map>

namespace kestrun::archive {

namespace {

// Enough small files to share one wait, and few enough open ones and pending bytes to stay well within the system's
// limits; a large file fills a batch by itself. With one batch being placed while the next is written, at most twice
// this is open or pending at a time.
constexpr std::size_t kMaxFiles = 64;
constexpr uint64_t kMaxBytes = 32 * 1024 * 1024;

} // namespace

FileBatch::~FileBatch()
{
    // files handed on are put in place even when the unpacking ends by an exception: they were whole and checked
    if (m_placing.thread.joinable())
        m_placing.thread.join();
}

bool FileBatch::add(std::unique_ptr<OutputFile> file, std::string entryName, uint64_t size)
{
    m_files.push_back({std::move(file), std::move(entryName)});
    m_bytes += size;
    return m_files.size() >= kMaxFiles || m_bytes >= kMaxBytes;
}

std::vector<FileBatch::Staged> FileBatch::takeFiles()
{
    std::vector<Staged> files = std::move(m_files);
    m_files.clear();
    m_bytes = 0;
    return files;
}

int FileBatch::finishPlacing(std::string& failedEntry)
{
    if (m_placing.thread.joinable())
        m_placing.thread.join();
    const int failure = m_placing.failure;
    if (failure != 0) {
        failedEntry = std::move(m_placing.failedEntry);
        m_placing = {};
        takeFiles(); // written after the failed entry: removed, their targets as they were
    }
    return failure;
}

int FileBatch::handOn(std::string& failedEntry)
{
    if (const int failure = finishPlacing(failedEntry))
        return failure;
    m_placing.thread = std::thread([this, files = takeFiles()]() mutable {
        m_placing.failure = place(std::move(files), m_placing.failedEntry);
    });
    return 0;
}

int FileBatch::commit(std::string& failedEntry)
{
    if (const int failure = finishPlacing(failedEntry))
        return failure;
    return place(takeFiles(), failedEntry);
}

int FileBatch::place(std::vector<Staged> files, std::string& failedEntry) const
{
    const auto flushed = [this](const Staged& staged) { return flushes(*staged.file); };
    // every flush before any rename, and the data of all the files written to the disk together first
    const auto first = std::find_if(files.begin(), files.end(), flushed);
    if (first != files.end())
        first->file->flushFileSystem();
    int failure = 0;
    std::size_t failed = files.size(); // the first file not put in place
    for (std::size_t i = 0; i < files.size() && failure == 0; ++i)
        if ((failure = flushed(files[i]) ? files[i].file->flush() : files[i].file->closeUnflushed()) != 0)
            failed = i;
    if (m_keep) {
        for (std::size_t i = 0; i < failed; ++i)
            m_keep->add(std::move(files[i].file), std::move(files[i].entryName));
        if (failure != 0)
            failedEntry = files[failed].entryName;
        return failure;
    }
    // each folder a flushed file was renamed into, with the first file renamed there
    std::map<std::string, std::size_t> folders;
    for (std::size_t i = 0; i < failed; ++i) {
        if (const int error = files[i].file->commit()) {
            failure = error;
            failed = i;
            break;
        }
        if (flushed(files[i]))
            folders.emplace(files[i].file->targetFolder(), i);
    }
    if (failure != 0)
        failedEntry = files[failed].entryName;
    for (const auto& [folder, first] : folders) {
        const int error = flushFolder(folder);
        if (error != 0 && failure == 0) {
            failure = error;
            failedEntry = files[first].entryName;
        }
    }
    return failure; // the files from the failed one on are removed as they go
}

} // namespace kestrun::archive
