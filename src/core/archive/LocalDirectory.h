// The directory of chosen entries read from their local headers, where only their bytes are at hand
#pragma once

#include "core/archive/ArchiveFile.h"
#include "core/archive/ZipDirectory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrun::archive {

// Where an entry lies, as a list signed with the archive tells: its name as the directory gives it, the offset of its
// local header and the length from there through its data and any data descriptor.
struct EntrySpan
{
    std::string name;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The entries at spans (in their order) as the central directory would give them, read from their local headers
// alone: for an archive of which only these spans are on the disk. The CRC and the sizes come from the header or,
// when it defers them, from the data descriptor that ends the span. An entry whose name ends with "/" or "\" is a
// folder. Refused as a damaged directory (error set, no entries) when a span passes the archive's end or overlaps
// another, or its local header is missing, names another entry, or does not fill its span exactly.
ZipDirectory directoryFromLocalHeaders(const ByteSource& source, const std::vector<EntrySpan>& spans);

} // namespace kestrun::archive
