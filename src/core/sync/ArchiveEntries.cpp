#include "core/sync/ArchiveEntries.h"

namespace kestrun::sync {

namespace {

bool namesFolder(const std::string& name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

} // namespace

ArchiveEntries entriesOf(const release::EntryList& list)
{
    ArchiveEntries result{list.archive.name, list.archive.size, ContentCheck::Sha256, {}, {}};
    for (const release::ArchiveEntry& entry : list.entries)
        (namesFolder(entry.name) ? result.folders : result.entries)
            .push_back({entry.name, entry.size, entry.sha256, 0, entry.offset, entry.length});
    return result;
}

ArchiveEntries entriesOf(const std::string& name, std::uint64_t size, const archive::ZipDirectory& directory)
{
    ArchiveEntries result{name, size, ContentCheck::Crc32, {}, {}};
    for (const archive::ZipEntry& entry : directory.entries)
        (entry.folder || namesFolder(entry.name) ? result.folders : result.entries)
            .push_back({entry.name, entry.size, {}, entry.crc, entry.localOffset, entry.limit - entry.localOffset});
    return result;
}

} // namespace kestrun::sync
