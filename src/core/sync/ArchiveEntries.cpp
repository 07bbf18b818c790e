/*
 * Brings a signed entry list and a zip central directory into one form, files apart from folders,
 * and compares the two. Both conversions sort entries by the same name test, and the comparison
 * uses it again, so a folder means the same throughout.
 */
#include "core/sync/ArchiveEntries.h"

#include <string_view>
#include <unordered_map>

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
    // The directory gives where a span ends, not its length: localOffset 100 and limit 350 give
    // length 250. The digest stays zero, as the CRC-32 is the check here.
    for (const archive::ZipEntry& entry : directory.entries)
        (entry.folder || namesFolder(entry.name) ? result.folders : result.entries)
            .push_back({entry.name, entry.size, {}, entry.crc, entry.localOffset, entry.limit - entry.localOffset});
    return result;
}

std::string directoryDisagreement(const ArchiveEntries& listed, const archive::ZipDirectory& directory)
{
    // Keys and pointers refer into listed, without copies. Files and folders share the map, so a
    // difference in kind gets its own message.
    std::unordered_map<std::string_view, const SyncEntry*> unmatched;
    for (const std::vector<SyncEntry>* list : {&listed.entries, &listed.folders})
        for (const SyncEntry& entry : *list)
            unmatched.emplace(entry.name, &entry);
    for (const archive::ZipEntry& entry : directory.entries) {
        const auto found = unmatched.find(entry.name);
        if (found == unmatched.end())
            return entry.name + ": not in the signed list, or in the directory twice";
        const SyncEntry& listedEntry = *found->second;
        const bool folder = entry.folder || namesFolder(entry.name);
        // The names are equal here, so the kinds differ only when the directory flags a folder
        // whose name has no closing slash.
        if (folder != namesFolder(listedEntry.name))
            return entry.name + ": a " + (folder ? "folder" : "file") + " in the directory, not in the signed list";
        if (entry.localOffset != listedEntry.offset || entry.limit - entry.localOffset != listedEntry.length)
            return entry.name + ": placed elsewhere than the signed list says";
        if (!folder && entry.size != listedEntry.size)
            return entry.name + ": of another size than the signed list says";
        // Removed once matched, so a second directory entry of the same name is not found and is
        // reported.
        unmatched.erase(found);
    }
    if (!unmatched.empty())
        return std::string(unmatched.begin()->first) + ": signed, but not in the directory";
    return {};
}

} // namespace kestrun::sync
