// The files of an update, whole and on the disk beside their targets, put in place together once all are there
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrun::archive {

// Collects the flushed files of one or more extractions instead of renaming them, so that an update either replaces
// every file it changes or none: until place() the targets stay as they were, and a failure inside place() puts back
// the targets it had already replaced. Files never placed are removed when the object goes.
class StagedFiles
{
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Takes a file whose flush() is done, with the entry's name for a message. Safe from several threads.
    void add(std::unique_ptr<OutputFile> file, std::string entryName);
    std::size_t size() const;
    // True when path is the temporary file of one of the files waiting.
    bool holds(const std::string& path) const;

    // Renames every file over its target in the order they came, each replaced target kept aside until all are done,
    // then flushes the folders renamed into and drops what was kept. Returns 0, or an errno value with failedEntry
    // set: then every target is put back as it was before place() (a target that was missing is removed again) and
    // the files not yet placed are removed.
    int place(std::string& failedEntry);

    // Removes every file not yet placed; the targets stay as they were.
    void discard();

private:
    struct Waiting
    {
        std::unique_ptr<OutputFile> file;
        std::string entryName;
        std::string kept;     // where the replaced target waits until the end; empty when there was none
        bool placed = false;
    };

    // Puts the targets of the files placed back, the last one first.
    static void putBack(std::vector<Waiting>& files);

    mutable std::mutex m_lock;
    std::vector<Waiting> m_files;
};

} // namespace kestrun::archive
