// Test archives made by zip, 7z and by a small writer of stored zip entries
#include "support/ArchiveFixtures.h"

#include "support/TempDir.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrun::test {

namespace {

// Produces zip archives for tests in two ways. makeArchiveWith lays the files out in a temporary
// folder and runs an archiver there, while rawZipBytes assembles headers, data and directory byte
// by byte with put16 and put32. zipLayout finds the records of a finished archive, and getField
// and setField read and patch numbers at those offsets. rewriteAsAe1 combines them to alter an
// archive that 7z has already written. Both it and rawZipBytes take their checksums from crc32.
uint32_t crc32(const std::string& data)
{
    // Built once, on the first call: entry i is the remainder of byte i after eight shifts, so the
    // loop below handles a whole byte per step.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    // The closing inversion undoes the all-ones start for empty data, whose CRC is therefore 0.
    return crc ^ 0xFFFFFFFFu;
}

std::filesystem::path utf8Path(const std::string& name)
{
    // A path made from a plain std::string would be read in the system's narrow encoding, which on
    // Windows need not be UTF-8; char8_t settles it.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

void put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    // Low half first keeps the whole number little-endian: 0x04034b50 becomes the bytes 50 4B 03
    // 04.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

// The command goes into the shell line unquoted so that it can carry options. It runs after a cd
// into the temporary folder, so zipPath should be absolute: a relative one would mean another
// place there than in the calls before it.
void makeArchiveWith(const std::string& zipPath, const ArchiveFiles& files, const std::string& command)
{
    TempDir source;
    for (const auto& [name, content] : files) {
        // names are UTF-8 on every system
        const std::filesystem::path path = std::filesystem::path(source.path()) / utf8Path(name);
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directories(path);
            continue;
        }
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the archiver runs. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << content;
    }
    std::filesystem::create_directories(std::filesystem::path(zipPath).parent_path());
    // zip and "7z a" add to an archive that already exists, so entries of an earlier one would
    // survive without this.
    std::filesystem::remove(zipPath);
    if (runCommand("cd " + shellQuote(source.path()) + " && " + command + " " + shellQuote(zipPath) +
                   " . >/dev/null") != 0)
        throw std::runtime_error("could not build " + zipPath);
}

namespace {

// The AES extra record (0x9901) inside an extra field, or npos.
std::size_t aesRecord(const std::string& zip, std::size_t extra, std::size_t length)
{
    // Each record is a 2-byte id, a 2-byte length and that many bytes, so a record of length 7
    // moves the search on by 11. The bound makes sure a record's 4-byte head lies inside the field
    // before it is read.
    for (std::size_t at = extra; at + 4 <= extra + length; at += 4 + getField(zip, at + 2, 2))
        if (getField(zip, at, 2) == 0x9901)
            return at;
    return std::string::npos;
}

// Turns every AE-2 entry into AE-1: vendor version 1 and the real CRC in both headers.
void rewriteAsAe1(const std::string& zipPath, const ArchiveFiles& files)
{
    std::string zip = readFile(zipPath);
    // The offsets stay valid through the loop because the edits overwrite fields in place and
    // never change the archive's length.
    const ZipLayout layout = zipLayout(zip);
    for (std::size_t i = 0; i < layout.central.size(); ++i) {
        const std::size_t at = layout.central[i], local = layout.local[i];
        const std::size_t nameLength = getField(zip, at + 28, 2);
        // A central header has 46 fixed bytes, then the name, then the extra field.
        const std::size_t record = aesRecord(zip, at + 46 + nameLength, getField(zip, at + 30, 2));
        const auto file = files.find(zip.substr(at + 46, nameLength));
        // Skips entries without encryption and those not listed in files, such as the folder "a/"
        // that the archiver adds for "a/b.txt".
        if (file == files.end() || record == std::string::npos)
            continue;
        const uint32_t crc = crc32(file->second);
        // The vendor version follows the record's id and length, hence + 4.
        setField(zip, record + 4, 2, 1);
        setField(zip, at + 16, 4, crc);
        // The local header has its own copy of the record, found after 30 fixed bytes and the
        // name; its CRC lies at 14, not at 16 as in the central header.
        const std::size_t localRecord =
            aesRecord(zip, local + 30 + getField(zip, local + 26, 2), getField(zip, local + 28, 2));
        setField(zip, localRecord + 4, 2, 1);
        setField(zip, local + 14, 4, crc);
    }
    writeFile(zipPath, zip);
}

} // namespace

void makeZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password)
{
    makeArchiveWith(zipPath, files, password.empty() ? "zip -q -r" : "zip -q -r -P " + shellQuote(password));
}

void makeAesZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password, AesVersion version,
                int bits)
{
    // -p takes the password without a space between, so the quoted text is joined straight to it.
    makeArchiveWith(zipPath, files, "7z a -tzip -mem=AES" + std::to_string(bits) + " -p" + shellQuote(password));
    if (version == AesVersion::AE1)
        rewriteAsAe1(zipPath, files);
}

std::string rawZipBytes(const std::vector<RawEntry>& entries, const RawZipOptions& options)
{
    // Central headers gather in directory while local headers and data go to zip, because the
    // directory has to follow the last entry yet needs each entry's offset.
    std::string zip, directory;
    for (const RawEntry& entry : entries) {
        // Taken before anything of this entry is appended, so it points at the local header's
        // signature.
        const auto offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = crc32(entry.data);
        const auto size = static_cast<uint32_t>(entry.data.size());
        const auto nameLength = static_cast<uint32_t>(entry.name.size());
        std::string extra; // ZIP64: uncompressed size, then compressed size
        if (entry.claimedSize) {
            put16(extra, 1);
            put16(extra, 16);
            // Each 64-bit value goes out low half first: a claimed 5368709120 (0x140000000) is
            // written as 0x40000000, then 1. The second value is the real length of the data, so a
            // reader can still find where the entry ends.
            for (uint64_t value : {entry.claimedSize, uint64_t{size}}) {
                put32(extra, static_cast<uint32_t>(value));
                put32(extra, static_cast<uint32_t>(value >> 32));
            }
        }
        // All ones sends the reader to the ZIP64 extra field for the sizes.
        const uint32_t stated = entry.claimedSize ? 0xFFFFFFFFu : size;
        const auto extraLength = static_cast<uint32_t>(extra.size());
        const uint32_t version = entry.claimedSize ? 45u : 20u;
        put32(zip, 0x04034b50);
        for (uint32_t value :
             {version, uint32_t{entry.flags}, uint32_t{entry.method}, uint32_t{entry.dosTime}, uint32_t{entry.dosDate}})
            put16(zip, value);
        for (uint32_t value : {crc, stated, stated})
            put32(zip, value);
        put16(zip, nameLength);
        put16(zip, extraLength);
        zip += entry.name + extra + entry.data;

        put32(directory, 0x02014b50);
        // The upper byte names the host and the lower one the version: host 3 gives 0x0314.
        for (uint32_t value : {uint32_t{entry.host} << 8 | 20u, version, uint32_t{entry.flags}, uint32_t{entry.method},
                               uint32_t{entry.dosTime}, uint32_t{entry.dosDate}})
            put16(directory, value);
        for (uint32_t value : {crc, stated, stated})
            put32(directory, value);
        for (uint32_t value : {nameLength, extraLength, 0u, 0u, 0u}) // name, extra, comment, disk, attributes
            put16(directory, value);
        // Unix modes sit in the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000.
        put32(directory, entry.host == 3 ? entry.unixMode << 16 : entry.dosAttributes);
        put32(directory, offset);
        directory += entry.name + extra;
    }
    const auto count = static_cast<uint32_t>(entries.size());
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    if (options.zip64) {
        const auto recordOffset = static_cast<uint32_t>(zip.size());
        put32(zip, 0x06064b50);
        // The size leaves out the signature and the size field itself: the record is 56 bytes
        // long, less 12 gives 44.
        for (uint32_t value : {44u, 0u, 45u << 16 | 45u, 0u, 0u}) // record size (64 bits), versions, disks
            put32(zip, value);
        for (uint64_t value : {uint64_t{count}, uint64_t{count}, uint64_t{directory.size()}, uint64_t{directoryOffset}})
            for (uint32_t half : {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)})
                put32(zip, half);
        for (uint32_t value : {0x07064b50u, 0u, recordOffset, 0u, 1u}) // locator: disk, offset (64 bits), disks
            put32(zip, value);
    }
    put32(zip, 0x06054b50);
    // With zip64 the counts, size and offset here hold all ones, and the real values stand in the
    // ZIP64 record.
    const uint32_t shortCount = options.zip64 ? 0xFFFF : count;
    for (uint32_t value : {0u, 0u, shortCount, shortCount})
        put16(zip, value);
    put32(zip, options.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directory.size()));
    put32(zip, options.zip64 ? 0xFFFFFFFF : directoryOffset);
    put16(zip, static_cast<uint32_t>(options.comment.size()));
    return zip + options.comment;
}

void makeRawZip(const std::string& zipPath, const std::vector<RawEntry>& entries, const RawZipOptions& options)
{
    writeFile(zipPath, rawZipBytes(entries, options));
}

ZipLayout zipLayout(const std::string& zip)
{
    ZipLayout layout;
    // Searching from the end is needed because the record is followed by a comment of varying
    // length.
    layout.endRecord = zip.rfind(std::string("PK\5\6", 4));
    if (layout.endRecord == std::string::npos)
        throw std::runtime_error("no end record");
    std::size_t at = getField(zip, layout.endRecord + 16, 4);
    for (uint64_t n = getField(zip, layout.endRecord + 10, 2); n > 0; --n) {
        layout.central.push_back(at);
        layout.local.push_back(getField(zip, at + 42, 4));
        // Name, extra field and comment vary in length, so the next header is found only by adding
        // all three to the 46 fixed bytes.
        at += 46 + getField(zip, at + 28, 2) + getField(zip, at + 30, 2) + getField(zip, at + 32, 2);
    }
    return layout;
}

// Goes from the highest byte down, so 50 4B gives 0x4B50. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended over the rest. A field that runs past the end makes at()
// throw std::out_of_range.
uint64_t getField(const std::string& bytes, std::size_t at, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

void setField(std::string& bytes, std::size_t at, int size, uint64_t value)
{
    for (int i = 0; i < size; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

void makeEmptyZip(const std::string& zipPath)
{
    // Without entries the directory is empty and its offset 0, which leaves the 22-byte end record
    // alone.
    makeRawZip(zipPath, {});
}

} // namespace kestrun::test
