// Entries put in their places together: one round of flushes, the renames, the folders' flushes
#include "core/archive/FileBatch.h"

#include <map>

namespace kestrun::archive {

namespace {

// Enough small files to share one wait, and few enough open ones and pending bytes to stay well within the system's
// limits; a large file fills a batch by itself.
constexpr std::size_t kMaxFiles = 64;
constexpr uint64_t kMaxBytes = 32 * 1024 * 1024;

} // namespace

bool FileBatch::add(std::unique_ptr<OutputFile> file, std::string entryName, uint64_t size)
{
    m_files.push_back({std::move(file), std::move(entryName)});
    m_bytes += size;
    return m_files.size() >= kMaxFiles || m_bytes >= kMaxBytes;
}

int FileBatch::commit(std::string& failedEntry)
{
    std::vector<Staged> files = std::move(m_files);
    m_files.clear();
    m_bytes = 0;
    // every flush before any rename, and the data of all the files written to the disk together first
    if (!files.empty())
        files.front().file->flushFileSystem();
    int failure = 0;
    std::size_t failed = files.size(); // the first file not put in place
    for (std::size_t i = 0; i < files.size() && failure == 0; ++i)
        if ((failure = files[i].file->flush()) != 0)
            failed = i;
    std::map<std::string, std::size_t> folders; // each folder renamed into, with the first file renamed there
    for (std::size_t i = 0; i < failed; ++i) {
        if (const int error = files[i].file->commit()) {
            failure = error;
            failed = i;
            break;
        }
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
