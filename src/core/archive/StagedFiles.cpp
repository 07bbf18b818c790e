// All or nothing for an update's files: each replaced target kept aside under a temporary name until every file is in
// its place
#include "core/archive/StagedFiles.h"

#include <algorithm>
#include <set>

namespace kestrun::archive {

StagedFiles::~StagedFiles()
{
    discard();
}

void StagedFiles::add(std::unique_ptr<OutputFile> file, std::string entryName)
{
    const std::lock_guard lock(m_lock);
    m_files.push_back({std::move(file), std::move(entryName), {}, false});
}

std::size_t StagedFiles::size() const
{
    const std::lock_guard lock(m_lock);
    return m_files.size();
}

bool StagedFiles::holds(const std::string& path) const
{
    const std::lock_guard lock(m_lock);
    return std::any_of(m_files.begin(), m_files.end(),
                       [&](const Waiting& waiting) { return waiting.file->temporary() == path; });
}

void StagedFiles::discard()
{
    const std::lock_guard lock(m_lock);
    m_files.clear(); // each OutputFile removes its temporary file
}

void StagedFiles::putBack(std::vector<Waiting>& files)
{
    FileWriter& writer = currentFileWriter();
    for (std::size_t i = files.size(); i-- > 0;) {
        Waiting& waiting = files[i];
        if (!waiting.placed)
            continue;
        // the best that can be done: a target that cannot be put back is left to the next run, which sees it differ
        if (waiting.kept.empty())
            writer.remove(waiting.file->target());
        else
            writer.replace(waiting.kept, waiting.file->target());
        waiting.kept.clear();
        waiting.placed = false;
    }
}

int StagedFiles::place(std::string& failedEntry)
{
    const std::lock_guard lock(m_lock);
    FileWriter& writer = currentFileWriter();
    int failure = 0;
    std::size_t done = 0;
    for (; done < m_files.size(); ++done) {
        Waiting& waiting = m_files[done];
        const std::string& target = waiting.file->target();
        // a file there is kept aside, also one that nobody may read: what exists is told by its attributes
        if (pathExists(target) && !isFolder(target)) {
            std::string kept = temporaryNameBeside(target);
            if ((failure = waiting.file->commitKeeping(kept)) != 0)
                break;
            waiting.kept = std::move(kept);
        } else if ((failure = waiting.file->commit()) != 0) {
            break;
        }
        waiting.placed = true;
    }
    std::set<std::string> folders;
    for (std::size_t i = 0; i < done && failure == 0; ++i) {
        const auto [folder, first] = folders.insert(m_files[i].file->targetFolder());
        if (first && (failure = flushFolder(*folder)) != 0)
            done = i;
    }
    if (failure != 0) {
        failedEntry = m_files[done].entryName;
        putBack(m_files);
        m_files.clear();
        return failure;
    }
    for (Waiting& waiting : m_files)
        if (!waiting.kept.empty())
            writer.remove(waiting.kept);
    m_files.clear();
    return 0;
}

} // namespace kestrun::archive
