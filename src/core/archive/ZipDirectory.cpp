// Reading the central directory: end records, entries and their extra fields, the stored data's places
#include "core/archive/ZipDirectory.h"

#include "core/archive/ZipBytes.h"
#include "core/archive/ZipNames.h"
#include "core/common/SystemError.h"

#include <algorithm>
#include <numeric>

namespace kestrun::archive {

namespace {

// Turns an archive's tail and central directory into a list of entries, or an error text with no
// entries. readZipDirectory first finds the end record by searching backwards, lets a ZIP64 record
// replace its values, and checks that the directory lies exactly between its offset and the end
// records. A DirectoryReader then feeds the headers to readEntry in order, and checkEnd looks at
// what remains. Last, checkPlaces compares the entries' offsets with each other, which needs all
// of them read. The helpers return an error text, empty on success.
const char* const kUnrecognized = "Unrecognized archive format";
const char* const kMultiVolume = "Multi-volume archives are not supported";
const char* const kCountTooLarge = "Entry count larger than the directory";
const char* const kCountTooSmall = "Entry count smaller than the directory";
const char* const kDamagedDirectory = "Damaged central directory";
// The central directory's digital signature, which may close the directory (APPNOTE 4.3.13).
constexpr uint32_t kDigitalSignature = 0x05054b50;
constexpr std::size_t kDigitalSignatureHeaderSize = 6;

// Filled from the 16-bit and 32-bit fields of the plain end record first; readZip64EndRecord then
// overwrites all four values when a locator is found.
struct EndRecord
{
    uint64_t entries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    uint64_t recordsStart = 0; // the ZIP64 end record when there is one, else the end record
};

// Hands out the directory's bytes in order through a buffer that holds at least one whole header.
class DirectoryReader
{
public:
    DirectoryReader(const ByteSource& source, uint64_t offset, uint64_t size)
        : m_source(source), m_next(offset), m_left(size)
    {
    }

    // The next count bytes, valid until the next call; nullptr when the directory ends first or on a read error
    // (then error() is set).
    const unsigned char* take(std::size_t count)
    {
        // Bytes not yet taken move to the front before more are read, so a header that straddles
        // two reads still comes out in one piece. The buffer holds fewer than count bytes here, so
        // the subtraction for want can't wrap.
        if (m_buffer.size() - m_at < count) {
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_at));
            m_at = 0;
            const std::size_t want = std::max<std::size_t>(count, 64 * 1024) - m_buffer.size();
            const auto piece = static_cast<std::size_t>(std::min<uint64_t>(want, m_left));
            const std::size_t had = m_buffer.size();
            m_buffer.resize(had + piece);
            if ((m_error = m_source.readAt(m_next, m_buffer.data() + had, piece)) != 0)
                return nullptr;
            m_next += piece;
            m_left -= piece;
            // Too few bytes with error() still 0 means the directory has ended; callers tell the
            // two cases apart by that.
            if (m_buffer.size() < count)
                return nullptr;
        }
        const unsigned char* bytes = m_buffer.data() + m_at;
        m_at += count;
        return bytes;
    }

    int error() const
    {
        return m_error;
    }

    // The directory's bytes not yet taken.
    uint64_t left() const
    {
        return m_left + (m_buffer.size() - m_at);
    }

private:
    // Held by reference, so the source must outlive the reader.
    const ByteSource& m_source;
    uint64_t m_next;
    uint64_t m_left;
    std::vector<unsigned char> m_buffer;
    std::size_t m_at = 0;
    int m_error = 0;
};

// Reads the ZIP64 end record that the locator at locatorAt points to.
std::string readZip64EndRecord(const ByteSource& source, const unsigned char* locator, uint64_t locatorAt,
                               EndRecord& end)
{
    const uint64_t recordAt = get64(locator + 8);
    // The locator's disk number must be 0 and its count of disks at most 1; a count of 0 passes
    // too.
    if (get32(locator + 4) != 0 || get32(locator + 16) > 1)
        return kMultiVolume;
    // The first test keeps the subtraction from wrapping. With the locator at 1000, a record at
    // 944 just fits its 56 bytes, and one at 945 is refused.
    if (recordAt > locatorAt || locatorAt - recordAt < kZip64EndRecordSize)
        return "Damaged ZIP64 end record";
    unsigned char record[kZip64EndRecordSize];
    if (const int error = source.readAt(recordAt, record, sizeof record))
        return systemErrorText(error);
    // The record's size field leaves out its first 12 bytes (the signature and the field itself),
    // so it is at least 44, and at most what reaches up to the locator.
    if (get32(record) != kZip64EndRecordSignature || get64(record + 4) < kZip64EndRecordSize - 12 ||
        get64(record + 4) > locatorAt - recordAt - 12)
        return "Damaged ZIP64 end record";
    if (get32(record + 16) != 0 || get32(record + 20) != 0 || get64(record + 24) != get64(record + 32))
        return kMultiVolume;
    end.entries = get64(record + 32);
    end.directorySize = get64(record + 40);
    end.directoryOffset = get64(record + 48);
    end.recordsStart = recordAt;
    return {};
}

std::string readEndRecord(const ByteSource& source, const unsigned char* record, uint64_t recordAt, EndRecord& end)
{
    // Both disk numbers must be 0, and the entries on this disk must equal the total. This is
    // tested before a ZIP64 record is looked for, so it holds for those archives too.
    if (get16(record + 4) != 0 || get16(record + 6) != 0 || get16(record + 8) != get16(record + 10))
        return kMultiVolume;
    end.entries = get16(record + 10);
    end.directorySize = get32(record + 12);
    end.directoryOffset = get32(record + 16);
    end.recordsStart = recordAt;
    // No room for a locator before the record, so its own values stand.
    if (recordAt < kZip64LocatorSize)
        return {};
    unsigned char locator[kZip64LocatorSize];
    if (const int error = source.readAt(recordAt - kZip64LocatorSize, locator, sizeof locator))
        return systemErrorText(error);
    // The locator alone decides: when it is there, the ZIP64 record is used even if the plain
    // fields hold ordinary values.
    if (get32(locator) != kZip64LocatorSignature)
        return {};
    return readZip64EndRecord(source, locator, recordAt - kZip64LocatorSize, end);
}

// The last end record whose comment fits in the file.
std::string findEndRecord(const ByteSource& source, EndRecord& end)
{
    const uint64_t size = source.size();
    if (size < kEndRecordSize)
        return kUnrecognized;
    // The comment's length is a 16-bit field, so the record starts at most 22 + 65,535 = 65,557
    // bytes before the end of the file.
    const auto tailSize = static_cast<std::size_t>(std::min<uint64_t>(size, kEndRecordSize + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    if (const int error = source.readAt(size - tailSize, tail.data(), tailSize))
        return systemErrorText(error);
    // The condition lowers at before the body runs, so the first place tried is tailSize - 22 and
    // the last is 0, without the unsigned index wrapping inside the loop.
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        const unsigned char* record = tail.data() + at;
        // A signature that occurs by chance in a comment is passed over when its supposed comment
        // would run past the file. Bytes after the comment are tolerated. The first match is
        // final, even if readEndRecord then reports an error.
        if (get32(record) == kEndRecordSignature && at + kEndRecordSize + get16(record + 20) <= tailSize)
            return readEndRecord(source, record, size - tailSize + at, end);
    }
    return kUnrecognized;
}

} // namespace

// Local and central headers hold these 24 bytes in the same order, so at points to the flags in
// either: offset 6 in a local header, 8 in a central one. A size of 0xFFFFFFFF is only a marker
// until readExtraFields has put the ZIP64 value in its place.
void readSharedHeaderFields(const unsigned char* at, ZipEntry& entry, std::size_t& nameLength, std::size_t& extraLength)
{
    entry.flags = get16(at);
    entry.method = get16(at + 2);
    entry.dosTime = get16(at + 4);
    entry.dosDate = get16(at + 6);
    entry.crc = get32(at + 8);
    entry.compressedSize = get32(at + 12);
    entry.size = get32(at + 16);
    nameLength = get16(at + 20);
    extraLength = get16(at + 22);
}

// Walks the id, size, data records. The sizes show by their own value whether a ZIP64 value
// replaces them, whereas wideOffset and wideDisk tell it for the offset and the disk. Returns
// false only for a ZIP64 field too short for the values it must supply; without such a field the
// markers stay as they are.
bool readExtraFields(const unsigned char* extra, std::size_t length, ZipEntry& entry, bool wideOffset, bool wideDisk,
                     uint32_t& disk)
{
    for (std::size_t at = 0; at + 4 <= length;) {
        const uint16_t id = get16(extra + at), size = get16(extra + at + 2);
        const unsigned char* data = extra + at + 4;
        if (size > length - at - 4)
            break; // a damaged tail is ignored, as other readers do
        if (id == 0x0001) {
            std::size_t used = 0;
            // The ZIP64 field holds just the values whose header field is a marker, in a fixed
            // order, so the tests below must keep theirs. With an ordinary size but a marked
            // compressed size and offset, the compressed size is at byte 0 and the offset at byte
            // 8.
            const auto take = [&](uint64_t& value, std::size_t bytes) {
                if (used + bytes > size)
                    return false;
                value = bytes == 8 ? get64(data + used) : get32(data + used);
                used += bytes;
                return true;
            };
            uint64_t diskNumber = disk;
            if ((entry.size == 0xFFFFFFFF && !take(entry.size, 8)) ||
                (entry.compressedSize == 0xFFFFFFFF && !take(entry.compressedSize, 8)) ||
                (wideOffset && !take(entry.localOffset, 8)) || (wideDisk && !take(diskNumber, 4)))
                return false;
            disk = static_cast<uint32_t>(diskNumber);
        } else if (id == 0x9901 && size >= 7 && data[2] == 'A' && data[3] == 'E') {
            // Seven bytes are needed: version in 0-1, the letters in 2-3, strength in 4 and the
            // real method in 5-6.
            entry.aesVersion = get16(data);
            entry.aesStrength = data[4];
            entry.aesMethod = get16(data + 5);
        } else if (id == 0x5455 && size >= 5 && (data[0] & 1)) {
            // Bit 0 of the first byte says that the modification time follows. It is signed, so
            // times before 1970 come out negative.
            entry.unixTime = static_cast<int32_t>(get32(data + 1));
            entry.hasUnixTime = true;
        }
        at += 4 + size;
    }
    return true;
}

namespace {

bool isFolderEntry(const ZipEntry& entry, uint8_t hostSystem, uint32_t attributes)
{
    constexpr uint32_t kUnixTypeMask = 0170000, kUnixFolder = 0040000, kDosFolder = 0x10;
    const char last = entry.name.empty() ? '\0' : entry.name.back();
    // A closing slash of either kind settles it whatever the host; the attributes count only
    // without one.
    if (last == '/' || last == '\\')
        return true;
    // Unix hosts keep the file mode in the upper 16 bits: 0x41ED0000 gives 040755, whose type bits
    // are 040000, a folder.
    if (hostSystem == 3)
        return (attributes >> 16 & kUnixTypeMask) == kUnixFolder;
    const bool dosHost = hostSystem == 0 || hostSystem == 6 || hostSystem == 11 || hostSystem == 14;
    return dosHost && (attributes & kDosFolder);
}

// One central header and the names and fields after it; the error text, or empty.
std::string readEntry(DirectoryReader& reader, ZipEntry& entry)
{
    const unsigned char* header = reader.take(kCentralHeaderSize);
    // Running out where a header should start means that the count promised too many entries;
    // running out further on, in the name or fields, counts as damage.
    if (!header)
        return reader.error() ? systemErrorText(reader.error()) : kCountTooLarge;
    if (get32(header) != kCentralHeaderSignature)
        return kDamagedDirectory;
    const auto hostSystem = static_cast<uint8_t>(get16(header + 4) >> 8);
    std::size_t nameLength = 0, extraLength = 0;
    readSharedHeaderFields(header + 8, entry, nameLength, extraLength);
    const std::size_t commentLength = get16(header + 32);
    uint32_t disk = get16(header + 34);
    const uint32_t attributes = get32(header + 38);
    entry.localOffset = get32(header + 42);
    // Noted now, because readExtraFields overwrites the offset and the disk.
    const bool wideOffset = entry.localOffset == 0xFFFFFFFF, wideDisk = disk == 0xFFFF;

    // This take may move the buffer and leave header dangling, so all header values are read
    // above. The three lengths can add up to 196,605 bytes, more than the usual 64 KiB, and take
    // then reads as much as is asked.
    const unsigned char* rest = reader.take(nameLength + extraLength + commentLength);
    if (!rest)
        return reader.error() ? systemErrorText(reader.error()) : kDamagedDirectory;
    entry.rawName.assign(reinterpret_cast<const char*>(rest), nameLength);
    entry.name = decodeEntryName(entry.rawName, entry.flags & kFlagUtf8, hostSystem);
    if (!readExtraFields(rest + nameLength, extraLength, entry, wideOffset, wideDisk, disk))
        return "Damaged ZIP64 extra field: " + printableName(entry.name);
    // Tested after the extra fields, since a marked disk number gets its real value there.
    if (disk != 0)
        return kMultiVolume;
    entry.folder = isFolderEntry(entry, hostSystem, attributes);
    return {};
}

// After the last entry the directory must end, or hold only its digital signature: entries beyond the count (a
// writer's count that wrapped past 65,535 without ZIP64) would be skipped unseen.
std::string checkEnd(DirectoryReader& reader)
{
    // Read before take, which lowers it. The signature's size field must account for all the rest:
    // with 106 bytes left it has to say 100.
    const uint64_t left = reader.left();
    if (left == 0)
        return {};
    const unsigned char* signature =
        left >= kDigitalSignatureHeaderSize ? reader.take(kDigitalSignatureHeaderSize) : nullptr;
    if (!signature && reader.error())
        return systemErrorText(reader.error());
    if (signature && get32(signature) == kDigitalSignature &&
        get16(signature + 4) == left - kDigitalSignatureHeaderSize)
        return {};
    return kCountTooSmall;
}

// Sets each entry's limit and refuses entries whose local header, name and data cannot fit before the next entry
// (or the directory): such entries would share their bytes.
std::string checkPlaces(std::vector<ZipEntry>& entries, uint64_t directoryOffset)
{
    // Sorts indexes rather than entries, so the result keeps the directory's order.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].localOffset < entries[b].localOffset; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        ZipEntry& entry = entries[order[k]];
        const bool last = k + 1 == order.size();
        entry.limit = last ? directoryOffset : entries[order[k + 1]].localOffset;
        // Of two entries with the same offset, the earlier gets a room of 0 and is refused.
        const uint64_t room = entry.limit >= entry.localOffset ? entry.limit - entry.localOffset : 0;
        const uint64_t header = kLocalHeaderSize + entry.rawName.size();
        // Subtracting from room instead of adding to the offset avoids overflow, as compressedSize
        // can be any 64-bit value. With the entry at 0, a 5-byte name and the next entry at 100,
        // the header takes 35 and up to 65 bytes of data pass. Spare room is allowed.
        if (entry.localOffset >= directoryOffset || room < header || room - header < entry.compressedSize)
            return last || entry.localOffset >= directoryOffset
                       ? "Entry data runs into the central directory: " + printableName(entry.name)
                       : "Entries overlap: " + printableName(entry.name) + " and " +
                             printableName(entries[order[k + 1]].name);
    }
    return {};
}

} // namespace

ZipDirectory readZipDirectory(const ByteSource& source)
{
    ZipDirectory result;
    EndRecord end;
    if ((result.error = findEndRecord(source, end)).empty()) {
        // Each second test subtracts only after the first has shown that it can't wrap. Together
        // they demand an exact fit: a directory at 1000 with 200 bytes needs its end records to
        // start at 1200, so bytes put before the archive without adjusting its offsets are
        // refused.
        if (end.directoryOffset > source.size() || end.directorySize > source.size() - end.directoryOffset)
            result.error = "Central directory points past the end of the archive";
        else if (end.directoryOffset > end.recordsStart || end.directorySize > end.recordsStart - end.directoryOffset)
            result.error = "Central directory overlaps its end record";
        // an end record that understates the directory's size with its count would hide the entries after it
        else if (end.directorySize != end.recordsStart - end.directoryOffset)
            result.error = kDamagedDirectory;
        else if (end.entries > end.directorySize / kCentralHeaderSize)
            result.error = kCountTooLarge;
    }
    if (!result.error.empty())
        return result;
    DirectoryReader reader(source, end.directoryOffset, end.directorySize);
    // The count was checked against the directory's size above (460 bytes allow at most 10
    // entries), which bounds this allocation by the size of the archive.
    result.entries.resize(static_cast<std::size_t>(end.entries));
    for (ZipEntry& entry : result.entries)
        if (!(result.error = readEntry(reader, entry)).empty())
            break;
    if (result.error.empty())
        result.error = checkEnd(reader);
    if (result.error.empty())
        result.error = checkPlaces(result.entries, end.directoryOffset);
    // Entries read before a failure are dropped, so callers get the whole list or none of it.
    if (!result.error.empty())
        result.entries.clear();
    return result;
}

} // namespace kestrun::archive
