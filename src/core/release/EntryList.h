// The entries of a release archive, as its side file "<archive>.entries" lists them: names, contents, byte spans
//
// Text, every line ended by one LF:
//     kestrun-release-entries 1
//     archive <SHA-256 of the archive> <its size> <its file name>
//     <SHA-256 of the content> <content size> <span offset> <span length> <entry name>   (one line per entry)
// in the order of the archive's central directory. An entry's span runs from its local header through its data
// and its data descriptor, if it has one. The entry name is the name the archive engine reads from the directory
// (UTF-8, folders kept, "\" kept): 1 to 1024 bytes of well-formed UTF-8 without control characters, each name once.
// Whether a name is safe to unpack is the engine's check, as for any archive. The side file is listed, with its size
// and SHA-256, in the signed release manifest (version 2), which is what makes it the maker's.
#pragma once

#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::release {

inline constexpr std::string_view kEntryListVersionLine = "kestrun-release-entries 1";
inline constexpr std::size_t kMaxEntryListSize = 32u << 20;
inline constexpr std::size_t kMaxEntryNameSize = 1024;
inline constexpr std::size_t kMaxListedEntries = 200000;
// A span holds at least an entry's local header.
inline constexpr std::uint64_t kMinEntrySpan = 30;

struct ArchiveEntry
{
    std::string name;
    std::uint64_t size = 0;   // of the content
    Sha256Digest sha256{};    // of the content
    std::uint64_t offset = 0; // of the local header in the archive
    std::uint64_t length = 0; // from the local header through the data and any data descriptor
};

struct EntryList
{
    ManifestEntry archive; // the archive's name, size and SHA-256
    std::vector<ArchiveEntry> entries;

    // The entry of exactly this name; nullptr when it is not listed.
    const ArchiveEntry* find(std::string_view name) const;
};

struct EntryListReading
{
    bool ok() const
    {
        return problem.empty();
    }
    EntryList list;
    std::string problem; // empty when the text was taken; else what was wrong (English, for the log)
};

// The side file's text for list. Throws std::invalid_argument when a name may not be listed or repeats another, or a
// span is shorter than a local header, lies beyond the archive or overlaps another.
std::string writeEntryList(const EntryList& list);

// Reads the side file of archive: takes text only when its size and SHA-256 are those that the (signature-checked)
// manifest lists for archive's side file, its archive line repeats the manifest's entry of archive, and every line
// keeps the rules above. On refusal the list is empty.
EntryListReading readEntryList(std::string_view text, const ReleaseManifest& manifest, std::string_view archive);

// Reads a side file's lines against no manifest (for the parser's own tests and fuzzing).
EntryListReading parseEntryList(std::string_view text);

} // namespace kestrun::release
