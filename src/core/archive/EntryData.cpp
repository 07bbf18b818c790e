// An entry's local header and data descriptor checked against the directory; its data read and decrypted
#include "core/archive/EntryData.h"

#include "core/archive/ZipBytes.h"
#include "core/archive/ZipMaster.h"
#include "core/common/SystemError.h"

#include <algorithm>
#include <vector>

namespace kestrun::archive {

namespace {

// Gives null for a number it has no name for, and unsupportedMethod then shows the bare number.
// Several numbers may share a name, so the text alone does not identify the method.
const char* methodName(uint16_t method)
{
    switch (method) {
    case 1:
        return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5:
        return "Reduce";
    case 6:
        return "Implode";
    case 9:
        return "Deflate64";
    case 10:
        return "PKWARE DCL Implode";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 18:
        return "IBM TERSE";
    case 19:
        return "IBM LZ77";
    case 20:
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    default:
        return nullptr;
    }
}

// The number is kept beside the name: method 12 gives "bzip2 (12)", while an unlisted 50 gives
// just "50".
std::string unsupportedMethod(uint16_t method)
{
    const char* name = methodName(method);
    const std::string number = std::to_string(method);
    return "Unsupported compression method: " + (name ? std::string(name) + " (" + number + ")" : number);
}

// The local header's sizes, from its ZIP64 record where the header holds 0xFFFFFFFF.
bool localSizes(const unsigned char* extra, std::size_t length, uint64_t& compressed, uint64_t& size)
{
    // Sizes that fit in the header are left as they are, and the extra field is not looked at.
    if (compressed != 0xFFFFFFFF && size != 0xFFFFFFFF)
        return true;
    // The loop condition keeps four bytes available for the record's id and length, so length - at
    // - 4 below cannot wrap around.
    for (std::size_t at = 0; at + 4 <= length;) {
        const uint16_t id = get16(extra + at), recordSize = get16(extra + at + 2);
        if (recordSize > length - at - 4)
            break;
        if (id == 0x0001) {
            const unsigned char* data = extra + at + 4;
            // the header's two sizes are both in the record when either is too large, the uncompressed first
            if (recordSize >= 16) {
                size = size == 0xFFFFFFFF ? get64(data) : size;
                compressed = compressed == 0xFFFFFFFF ? get64(data + 8) : compressed;
                return true;
            }
            // A record with room for one value is clear only when exactly one size is 0xFFFFFFFF.
            // With compressed 500 and size 0xFFFFFFFF, its eight bytes replace size and compressed
            // stays 500.
            if (recordSize >= 8 && (size == 0xFFFFFFFF) != (compressed == 0xFFFFFFFF)) {
                (size == 0xFFFFFFFF ? size : compressed) = get64(data);
                return true;
            }
            return false;
        }
        at += 4 + recordSize;
    }
    return false;
}

} // namespace

// An AES entry's method field only marks the encryption, and the real method is in its AES record.
// EntryData refuses unsupported methods by this result and EntryDecoder chooses inflating by it.
uint16_t compressionMethod(const ZipEntry& entry)
{
    return entry.method == kMethodAes ? entry.aesMethod : entry.method;
}

// The source is kept by reference and must outlive this object. The entry is not kept: its name is
// copied for error texts, and the rest is used only during construction.
EntryData::EntryData(const ByteSource& source, const ZipEntry& entry, std::string_view password)
    : m_source(source), m_name(entry.name)
{
    start(entry, password);
}

void EntryData::start(const ZipEntry& entry, std::string_view password)
{
    // These checks need only the directory's fields, so an unsupported entry is refused before
    // anything is read. Folders skip them but still have their local header checked.
    if (!entry.folder) {
        if (entry.flags & kFlagStrongEncryption)
            return fail(ZipError::EntryData, "Unsupported encryption: PKWARE strong encryption");
        if (entry.method == kMethodAes && WinZipAes::saltSize(entry.aesStrength) == 0)
            return fail(ZipError::EntryData, "Damaged WinZip AES record");
        const uint16_t method = compressionMethod(entry);
        if (method != kMethodStored && method != kMethodDeflated)
            return fail(ZipError::EntryData, unsupportedMethod(method));
    }
    // Decryption must come after this check, which sets the data range and the local flags and
    // time that startDecryption uses.
    if (!checkLocalHeader(entry) || entry.folder)
        return;
    if (entry.method == kMethodAes || (entry.flags & kFlagEncrypted))
        startDecryption(entry, password);
}

bool EntryData::checkLocalHeader(const ZipEntry& entry)
{
    unsigned char header[kLocalHeaderSize];
    if (!readOrFail(entry.localOffset, header, sizeof header))
        return false;
    if (get32(header) != kLocalHeaderSignature) {
        fail(ZipError::EntryHeader, "Damaged local header");
        return false;
    }
    m_localFlags = get16(header + 6);
    m_localTime = get16(header + 10);
    uint64_t compressed = get32(header + 18), size = get32(header + 22);
    const std::size_t nameLength = get16(header + 26), extraLength = get16(header + 28);
    // The lengths come from the local header because its extra field may differ from the
    // directory's. A header at 1000 with an 8-byte name and 20 extra bytes puts the data at 1000 +
    // 30 + 8 + 20 = 1058.
    const uint64_t dataStart = entry.localOffset + kLocalHeaderSize + nameLength + extraLength;
    // the directory made sure that the header, the name and the data fit below the limit
    if (dataStart > entry.limit || entry.compressedSize > entry.limit - dataStart) {
        fail(ZipError::EntryHeader, "Entry data overlaps the next record");
        return false;
    }
    std::vector<unsigned char> variable(nameLength + extraLength);
    if (!readOrFail(entry.localOffset + kLocalHeaderSize, variable.data(), variable.size()))
        return false;
    const bool sameName = std::string_view(reinterpret_cast<const char*>(variable.data()), nameLength) == entry.rawName;
    const bool sameKind =
        get16(header + 8) == entry.method && (m_localFlags & kFlagEncrypted) == (entry.flags & kFlagEncrypted);
    // With a data descriptor the header's sizes may be placeholders, so they are not compared here
    // and checkDescriptor compares the descriptor's values instead.
    const bool sizesKnown = !(m_localFlags & kFlagDataDescriptor);
    const bool sizesRead = localSizes(variable.data() + nameLength, extraLength, compressed, size);
    if (!sameName || !sameKind ||
        (sizesKnown && (!sizesRead || compressed != entry.compressedSize || size != entry.size))) {
        fail(ZipError::EntryHeader, "Local header does not agree with the directory");
        return false;
    }
    m_position = dataStart;
    m_end = dataStart + entry.compressedSize;
    if (m_localFlags & kFlagDataDescriptor)
        return checkDescriptor(entry, m_end);
    // Set before startDecryption moves m_end back, so the stored span still includes an AES
    // authentication code.
    m_storedEnd = m_end;
    return true;
}

// The descriptor after the data, in any of the forms writers use: with or without its signature, with 4- or
// 8-byte sizes. One of them must repeat the directory's CRC and sizes and fit below the limit.
bool EntryData::checkDescriptor(const ZipEntry& entry, uint64_t dataEnd)
{
    unsigned char bytes[24] = {};
    // Near the limit fewer than 24 bytes may remain. Only that many are read, and forms longer
    // than this are skipped below.
    const auto available = static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, entry.limit - dataEnd));
    if (!readOrFail(dataEnd, bytes, available))
        return false;
    for (const bool signature : {true, false}) {
        for (const std::size_t sizeBytes : {std::size_t{8}, std::size_t{4}}) {
            const unsigned char* at = bytes + (signature ? 4 : 0);
            // The four forms take 24, 16, 20 and 12 bytes, in the order tried. The length of the
            // one that matches decides m_storedEnd.
            const std::size_t length = (signature ? 4 : 0) + 4 + 2 * sizeBytes;
            if (length > available || (signature && get32(bytes) != kDataDescriptorSignature))
                continue;
            const uint64_t compressed = sizeBytes == 8 ? get64(at + 4) : get32(at + 4);
            const uint64_t size = sizeBytes == 8 ? get64(at + 12) : get32(at + 8);
            if (get32(at) == entry.crc && compressed == entry.compressedSize && size == entry.size) {
                m_storedEnd = dataEnd + length;
                return true;
            }
        }
    }
    fail(ZipError::EntryHeader, "Data descriptor does not agree with the directory");
    return false;
}

void EntryData::startDecryption(const ZipEntry& entry, std::string_view password)
{
    const bool aes = entry.method == kMethodAes;
    const std::size_t header =
        aes ? WinZipAes::saltSize(entry.aesStrength) + WinZipAes::kVerifierSize : TraditionalCipher::kHeaderSize;
    const std::size_t trailer = aes ? WinZipAes::kAuthCodeSize : 0;
    // checkLocalHeader left m_end at or after m_position, so the subtraction cannot wrap. Without
    // this check, removing the header and trailer could put m_position past m_end.
    if (m_end - m_position < header + trailer)
        return fail(ZipError::EntryData, "Truncated encryption header");
    if (password.empty())
        return fail(ZipError::EntryData, "Passphrase required for this entry", true);
    unsigned char start[32];
    if (!readOrFail(m_position, start, header))
        return;
    bool accepted = false;
    if (aes) {
        m_aes = std::make_unique<WinZipAes>();
        accepted = m_aes->start(password, entry.aesStrength, start, start + header - WinZipAes::kVerifierSize);
    } else {
        // The cipher carries state from byte to byte, so the header must go through it before any
        // data, even though only its check byte is compared. A local time of 0x6B2C gives check
        // byte 0x6B; a CRC of 0x9A12F034 gives 0x9A.
        m_traditional = std::make_unique<TraditionalCipher>(password);
        // writers that put the CRC after the data cannot know it in advance: they check with the time instead
        const uint32_t check = (m_localFlags & kFlagDataDescriptor) ? m_localTime >> 8 : entry.crc >> 24;
        accepted = m_traditional->acceptHeader(start, static_cast<uint8_t>(check));
    }
    if (!accepted) // a wrong password shows as a failed check byte, or for AES as a failed password verifier
        return fail(ZipError::EntryData,
                    aes ? "Incorrect passphrase: the AES password verifier does not match" : "Incorrect passphrase",
                    true);
    // From here the range holds only encrypted content. For AES, m_end is also where the
    // authentication code starts, and readEncrypted reads it from there.
    m_position += header;
    m_end -= trailer;
}

const std::optional<EntryError>& EntryData::failure() const
{
    return m_failure;
}

std::size_t EntryData::read(unsigned char* out, std::size_t capacity)
{
    TraditionalCipher* cipher = nullptr;
    const std::size_t size = readEncrypted(out, capacity, cipher);
    if (cipher)
        cipher->decrypt(out, size);
    return size;
}

// Traditional decryption depends on every earlier byte, so the caller must finish one piece before
// asking for the next. AES pieces are already decrypted on return.
std::size_t EntryData::readEncrypted(unsigned char* out, std::size_t capacity, TraditionalCipher*& cipher)
{
    cipher = nullptr;
    if (m_failure)
        return 0;
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(capacity, m_end - m_position));
    if (size > 0 && !readOrFail(m_position, out, size))
        return 0;
    m_position += size;
    if (m_traditional && size > 0)
        cipher = m_traditional.get();
    // This runs even for a piece of size zero, so an AES entry without content still has its code
    // checked. m_verified keeps later calls at the end from checking again.
    if (m_aes) {
        m_aes->decrypt(out, size);
        unsigned char code[WinZipAes::kAuthCodeSize];
        if (m_position == m_end && !m_verified && readOrFail(m_end, code, sizeof code)) {
            m_authentic = m_aes->authentic(code);
            m_verified = true;
        }
    }
    return size;
}

// An AES entry at its end is not exhausted until its code has been read. A caller looping on this
// therefore makes the one call that an empty entry needs.
bool EntryData::exhausted() const
{
    return m_failure || (m_position == m_end && (!m_aes || m_verified));
}

// Starts true and changes only when the AES code is compared, so it is meaningful for AES only
// once the end was reached without a failure.
bool EntryData::authentic() const
{
    return m_authentic;
}

uint64_t EntryData::storedEnd() const
{
    return m_storedEnd;
}

// A later failure replaces an earlier one.
void EntryData::fail(int32_t code, const std::string& reason, bool passwordRequest)
{
    m_failure = EntryError{code, m_name + ": " + reason, passwordRequest};
}

// A nonzero result from the source is treated as a system error number. It becomes the entry's
// failure, so callers only have to return.
bool EntryData::readOrFail(uint64_t offset, void* out, std::size_t size)
{
    const int error = m_source.readAt(offset, out, size);
    if (error != 0)
        fail(ZipError::EntryData, "Cannot read the archive: " + systemErrorText(error));
    return error == 0;
}

} // namespace kestrun::archive
