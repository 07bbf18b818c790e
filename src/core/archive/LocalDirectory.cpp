// The directory of chosen entries read from their local headers
#include "core/archive/LocalDirectory.h"

#include "core/archive/ZipBytes.h"
#include "core/archive/ZipNames.h"
#include "core/common/SystemError.h"

#include <algorithm>
#include <numeric>

namespace kestrun::archive {

namespace {

constexpr uint8_t kHostDos = 0, kHostUnix = 3;

// The descriptor that ends [dataStart, end), in any form writers use: with or without its signature, with 4- or
// 8-byte sizes; the one whose compressed size is the room the data takes. False when none is.
bool readDescriptor(const ByteSource& source, uint64_t dataStart, uint64_t end, ZipEntry& entry, std::string& error)
{
    // 24 bytes hold the longest form: signature 4, CRC 4 and two sizes of 8. The bytes read are
    // set against the end of the buffer, so each form is found by counting back from there, even
    // when fewer are available. The caller must ensure that end is not below dataStart.
    unsigned char bytes[24] = {};
    const auto available = static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, end - dataStart));
    if (const int failure = source.readAt(end - available, bytes + sizeof bytes - available, available)) {
        error = systemErrorText(failure);
        return false;
    }
    // The lengths tried are 24, 16, 20 and 12 bytes, and the first form that fits wins.
    for (const bool signature : {true, false}) {
        for (const std::size_t sizeBytes : {std::size_t{8}, std::size_t{4}}) {
            const std::size_t length = (signature ? 4 : 0) + 4 + 2 * sizeBytes;
            if (length > available)
                continue;
            const unsigned char* at = bytes + sizeof bytes - length;
            if (signature && get32(at) != kDataDescriptorSignature)
                continue;
            at += signature ? 4 : 0;
            const uint64_t compressed = sizeBytes == 8 ? get64(at + 4) : get32(at + 4);
            // With 116 bytes from dataStart to end, the 16-byte form fits only if it states 100
            // compressed bytes, and the 20-byte form only if it states 96.
            if (compressed != end - length - dataStart)
                continue;
            entry.crc = get32(at);
            entry.compressedSize = compressed;
            entry.size = sizeBytes == 8 ? get64(at + 12) : get32(at + 8);
            return true;
        }
    }
    return false;
}

// The entry whose local header starts span; the error text, or empty.
std::string readLocalEntry(const ByteSource& source, const EntrySpan& span, ZipEntry& entry)
{
    const std::string damaged = "Damaged central directory: " + printableName(span.name);
    unsigned char header[kLocalHeaderSize];
    // Also keeps the subtraction from span.length further down from wrapping below zero.
    if (span.length < sizeof header)
        return damaged;
    if (const int error = source.readAt(span.offset, header, sizeof header))
        return systemErrorText(error);
    if (get32(header) != kLocalHeaderSignature)
        return damaged;
    std::size_t nameLength = 0, extraLength = 0;
    // The fields shared with the central directory start after the signature (4 bytes) and the
    // version needed (2 bytes).
    readSharedHeaderFields(header + 6, entry, nameLength, extraLength);
    if (span.length - sizeof header < nameLength + extraLength)
        return damaged;
    std::string variable(nameLength + extraLength, '\0');
    if (const int error = source.readAt(span.offset + sizeof header, variable.data(), variable.size()))
        return systemErrorText(error);
    entry.rawName = variable.substr(0, nameLength);
    // the header does not say which system wrote the name: it must read as the listed name on one of them
    const bool utf8 = entry.flags & kFlagUtf8;
    // The bytes are decoded as a Unix name first and as a DOS name only if that differs from the
    // listed one; entry.name ends up equal to span.name or the entry is refused.
    entry.name = decodeEntryName(entry.rawName, utf8, kHostUnix);
    if (entry.name != span.name)
        entry.name = decodeEntryName(entry.rawName, utf8, kHostDos);
    if (entry.name != span.name)
        return damaged;
    uint32_t disk = 0;
    const auto* extra = reinterpret_cast<const unsigned char*>(variable.data()) + nameLength;
    // Comes before the size checks below, because a ZIP64 field carries the sizes that do not fit
    // the header's 4-byte fields.
    if (!readExtraFields(extra, extraLength, entry, false, false, disk))
        return "Damaged ZIP64 extra field: " + printableName(entry.name);
    entry.localOffset = span.offset;
    entry.limit = span.offset + span.length;
    // At most entry.limit, since name and extra field were checked to fit the span; readDescriptor
    // relies on that.
    const uint64_t dataStart = span.offset + sizeof header + nameLength + extraLength;
    std::string error;
    if (entry.flags & kFlagDataDescriptor) {
        // An empty error means that no form of descriptor fitted, a filled one that the read
        // itself failed.
        if (!readDescriptor(source, dataStart, entry.limit, entry, error))
            return error.empty() ? damaged : error;
    } else if (entry.compressedSize != entry.limit - dataStart) {
        return damaged;
    }
    const char last = entry.name.empty() ? '\0' : entry.name.back();
    entry.folder = last == '/' || last == '\\';
    return {};
}

} // namespace

ZipDirectory directoryFromLocalHeaders(const ByteSource& source, const std::vector<EntrySpan>& spans)
{
    ZipDirectory result;
    std::vector<std::size_t> order(spans.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted rather than the spans, so that the entries can be returned in the
    // caller's order while overlaps are looked for in file order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a].offset < spans[b].offset; });
    uint64_t reached = 0;
    for (const std::size_t k : order) {
        const EntrySpan& span = spans[k];
        // The offset is compared with the size before being subtracted from it, so nothing wraps,
        // and the sum stored in reached cannot overflow. After a span at 0 of length 50, one at 40
        // is refused and one at 50 passes.
        if (span.offset < reached || span.offset > source.size() || span.length > source.size() - span.offset) {
            result.error = "Damaged central directory: " + printableName(span.name);
            return result;
        }
        reached = span.offset + span.length;
    }
    result.entries.resize(spans.size());
    // Headers are read only once every span has passed the check above; the first error ends the
    // loop.
    for (std::size_t i = 0; i < spans.size() && result.error.empty(); ++i)
        result.error = readLocalEntry(source, spans[i], result.entries[i]);
    // Entries read before the failure are dropped too, so a result with an error never carries a
    // partial list.
    if (!result.error.empty())
        result.entries.clear();
    return result;
}

} // namespace kestrun::archive
