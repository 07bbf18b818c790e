// Entries written whole, put in their places together: flushed as one batch, then renamed, then their folders flushed
#pragma once

#include "core/archive/ArchiveFile.h"
#include "core/archive/StagedFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::archive {

// Files that are whole and checked, waiting for their places. A power cut must leave each target either as it was
// or whole with its new content, so a file is renamed over its target only once its data is on the disk, and the
// renames count as done only once their folders are flushed; doing this for several files at a time makes a batch of
// small files wait about once instead of once per file. A full batch is put in place on a thread of its own while
// the next one is written, so the unpacking waits for the disk only where the disk is slower than the unpacking.
// The files are put in place in the order they came, one batch after the other.
class FileBatch
{
public:
    // keep: where the files go once flushed, instead of over their targets (an update put in place as a whole later).
    // flushNew false: a file that takes the place of nothing is renamed without waiting for the disk (nothing older
    // can be lost there; a first installation, which a later run repairs after a power cut); one that replaces a file
    // is flushed all the same.
    explicit FileBatch(StagedFiles* keep = nullptr, bool flushNew = true) : m_keep(keep), m_flushNew(flushNew)
    {
    }
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // True when file will be flushed before it takes its place (see flushNew).
    bool flushes(const OutputFile& file) const
    {
        return m_flushNew || m_keep || file.replaces();
    }

    // Takes a file whose finish() is done, with the entry's name for a message. True when the batch is full: its
    // files should now be handed on.
    bool add(std::unique_ptr<OutputFile> file, std::string entryName, uint64_t size);

    // Hands the waiting files to a thread that puts them in place as commit() does, once the batch handed on before
    // is in place. Returns 0, or the failure of the batch handed on before (as commit() reports it); then the waiting
    // files are removed instead, their targets as they were.
    int handOn(std::string& failedEntry);

    // Waits for a batch handed on, then flushes every waiting file, renames each over its target and flushes their
    // folders. Returns 0, or an errno value with failedEntry set to the entry whose file failed: the files before it
    // are in place, that one and the ones after it are removed and their targets stay as they were. The batch is
    // empty afterwards.
    int commit(std::string& failedEntry);

private:
    struct Staged
    {
        std::unique_ptr<OutputFile> file;
        std::string entryName;
    };
    struct Placing
    {
        std::thread thread;
        int failure = 0;
        std::string failedEntry;
    };

    int place(std::vector<Staged> files, std::string& failedEntry) const;
    // Waits for the batch handed on; its failure, if any, removes the waiting files.
    int finishPlacing(std::string& failedEntry);
    std::vector<Staged> takeFiles();

    std::vector<Staged> m_files;
    uint64_t m_bytes = 0;
    Placing m_placing;
    StagedFiles* m_keep = nullptr;
    bool m_flushNew = true;
};

} // namespace kestrun::archive
