// Entries written whole, put in their places together: flushed as one batch, then renamed, then their folders flushed
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrun::archive {

// Files that are whole and checked, waiting for their places. A power cut must leave each target either as it was
// or whole with its new content, so a file is renamed over its target only once its data is on the disk, and the
// renames count as done only once their folders are flushed; doing this for several files at a time makes a batch of
// small files wait about once instead of once per file. The files are put in place in the order they came.
class FileBatch
{
public:
    // Takes a file whose finish() is done, with the entry's name for a message. True when the batch is full: its
    // files should now be put in place.
    bool add(std::unique_ptr<OutputFile> file, std::string entryName, uint64_t size);

    // Flushes every file, renames each over its target, then flushes their folders. Returns 0, or an errno value
    // with failedEntry set to the entry whose file failed: the files before it are in place, that one and the ones
    // after it are removed and their targets stay as they were. The batch is empty afterwards.
    int commit(std::string& failedEntry);

private:
    struct Staged
    {
        std::unique_ptr<OutputFile> file;
        std::string entryName;
    };
    std::vector<Staged> m_files;
    uint64_t m_bytes = 0;
};

} // namespace kestrun::archive
