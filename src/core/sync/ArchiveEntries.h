// The entries of an archive as the update planner takes them, from the signed entry list or from the archive's own
// central directory
#pragma once

#include "core/archive/ZipDirectory.h"
#include "core/release/EntryList.h"
#include "core/release/Sha256.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrun::sync {

// What proves a file's content: the SHA-256 of the signed entry lists, or without a release key the CRC-32 of the
// archive's directory.
enum class ContentCheck { Sha256, Crc32 };

// One file entry of an archive: its stored name, its content and where its bytes lie in the archive.
struct SyncEntry
{
    std::string name;               // as stored ("\" kept)
    std::uint64_t size = 0;         // of the content
    release::Sha256Digest sha256{}; // with ContentCheck::Sha256
    std::uint32_t crc32 = 0;        // with ContentCheck::Crc32
    std::uint64_t offset = 0;       // of the local header
    std::uint64_t length = 0;       // from the local header through the data and any data descriptor
};

struct ArchiveEntries
{
    std::string archive;    // its file name, e.g. "main.zip"
    std::uint64_t size = 0; // of the whole archive
    ContentCheck check = ContentCheck::Sha256;
    std::vector<SyncEntry> entries; // the archive's files in its order; folder entries are left out
    std::vector<SyncEntry> folders; // its folder entries, which make only their folders
};

// The entries that a signed side file lists (names ending in "/" or "\" are folders and left out).
ArchiveEntries entriesOf(const release::EntryList& list);

// The entries of the central directory of the archive name, size bytes long; an entry's span reaches to the next
// entry's local header or the directory, whichever comes first.
ArchiveEntries entriesOf(const std::string& name, std::uint64_t size, const archive::ZipDirectory& directory);

// Where an archive's central directory, which no signature covers, disagrees with its signed entries (listed): an
// entry in one and not the other, or one placed, sized or of another kind (file or folder) than listed. Empty when
// every entry agrees, so that nothing but the signed list decides what the directory's entries make.
std::string directoryDisagreement(const ArchiveEntries& listed, const archive::ZipDirectory& directory);

} // namespace kestrun::sync
