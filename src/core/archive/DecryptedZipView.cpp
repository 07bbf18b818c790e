// The decrypting view: table-driven traditional PKWARE cipher over patched zip headers
#include "core/archive/DecryptedZipView.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kestrun::archive {

namespace {

constexpr int64_t kBlockSize = 1024 * 1024;
constexpr int64_t kEncryptionHeader = 12;
constexpr uint16_t kEncrypted = 1, kLengthAtEnd = 8, kStrongEncryption = 0x40;
constexpr uint16_t kAesMethod = 99;

constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crcByte(uint32_t crc, uint8_t byte)
{
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t get16(const std::string& in, std::size_t at)
{
    return static_cast<uint8_t>(in[at]) | static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8;
}

uint32_t get32(const std::string& in, std::size_t at)
{
    return get16(in, at) | get16(in, at + 2) << 16;
}

void set16(std::string& out, std::size_t at, uint32_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void set32(std::string& out, std::size_t at, uint32_t value)
{
    set16(out, at, value & 0xFFFF);
    set16(out, at + 2, value >> 16);
}

} // namespace

void DecryptedZipView::Cipher::update(uint8_t plain)
{
    keys[0] = crcByte(keys[0], plain);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = crcByte(keys[2], static_cast<uint8_t>(keys[1] >> 24));
}

uint8_t DecryptedZipView::Cipher::decrypt(uint8_t cipher)
{
    const uint32_t t = (keys[2] | 2) & 0xFFFF;
    const auto plain = static_cast<uint8_t>(cipher ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
    update(plain);
    return plain;
}

bool DecryptedZipView::readAt(int64_t offset, char* out, int64_t size)
{
    if (offset < 0 || size < 0 || offset > m_size || size > m_size - offset)
        return false;
    m_file.clear();
    m_file.seekg(offset);
    m_file.read(out, size);
    return m_file.gcount() == size;
}

bool DecryptedZipView::prepare(const std::string& nativePath, const std::string& password)
{
    if (password.empty())
        return false;
    m_file.open(nativePath, std::ios::binary);
    if (!m_file || !m_file.seekg(0, std::ios::end))
        return false;
    m_size = m_file.tellg();
    const int64_t tailSize = std::min<int64_t>(m_size, 22 + 0xFFFF);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    if (!readAt(m_size - tailSize, tail.data(), tailSize))
        return false;
    const std::size_t end = tail.rfind(std::string("PK\5\6", 4));
    if (end == std::string::npos || end + 22 > tail.size())
        return false;
    const uint32_t count = get16(tail, end + 10), size = get32(tail, end + 12), offset = get32(tail, end + 16);
    // one disk, no ZIP64, the directory right before its end record
    if (get16(tail, end + 4) != 0 || get16(tail, end + 6) != 0 || count == 0xFFFF ||
        int64_t{offset} + size != m_size - tailSize + static_cast<int64_t>(end))
        return false;
    std::string directory(size, '\0');
    if (!readAt(offset, directory.data(), size))
        return false;

    std::vector<std::pair<int64_t, int64_t>> spans; // local header to region end, per decrypted entry
    std::size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || get32(directory, at) != 0x02014b50)
            return false;
        const std::size_t next =
            at + 46 + get16(directory, at + 28) + get16(directory, at + 30) + get16(directory, at + 32);
        if (next > directory.size() || !addEntry(directory, at, password))
            return false;
        if (m_regions.size() > spans.size())
            spans.emplace_back(get32(directory, at + 42), m_regions.back().end);
        at = next;
    }
    if (m_regions.empty())
        return false;
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].second > (i + 1 < spans.size() ? spans[i + 1].first : int64_t{offset}))
            return false;
    std::sort(m_regions.begin(), m_regions.end(), [](const Region& a, const Region& b) { return a.begin < b.begin; });
    m_patches.push_back({offset, std::move(directory)});
    m_buffer.resize(kBlockSize);
    return true;
}

bool DecryptedZipView::addEntry(std::string& directory, std::size_t at, const std::string& password)
{
    const uint32_t flags = get16(directory, at + 8), method = get16(directory, at + 10);
    if (!(flags & kEncrypted) || method == kAesMethod)
        return true; // libarchive reads these as they are
    const uint32_t time = get16(directory, at + 12), crc = get32(directory, at + 16), csize = get32(directory, at + 20);
    const int64_t local = get32(directory, at + 42);
    if ((flags & kStrongEncryption) || csize < kEncryptionHeader || csize == 0xFFFFFFFF ||
        get32(directory, at + 24) == 0xFFFFFFFF)
        return false;
    std::string header(30, '\0');
    if (!readAt(local, header.data(), 30) || get32(header, 0) != 0x04034b50 || !(get16(header, 6) & kEncrypted))
        return false;
    const uint32_t localSize = get32(header, 18);
    if (localSize != csize && !(localSize == 0 && (flags & kLengthAtEnd)))
        return false;

    Region region;
    region.begin = local + 30 + get16(header, 26) + get16(header, 28);
    region.dataEnd = region.begin + csize - kEncryptionHeader;
    std::string descriptor;
    if (flags & kLengthAtEnd) {
        descriptor.resize(16);
        if (!readAt(region.begin + csize, descriptor.data(), 4))
            return false;
        const bool signature = get32(descriptor, 0) == 0x08074b50;
        descriptor.resize(signature ? 16 : 12);
        if (!readAt(region.begin + csize, descriptor.data(), static_cast<int64_t>(descriptor.size())))
            return false;
        const std::size_t sizeField = signature ? 8 : 4;
        if (get32(descriptor, sizeField) != csize)
            return false;
        set32(descriptor, sizeField, csize - kEncryptionHeader);
    }
    region.end = region.dataEnd + kEncryptionHeader + static_cast<int64_t>(descriptor.size());
    region.tail = descriptor + std::string(kEncryptionHeader, '\0');

    char check[kEncryptionHeader];
    if (!readAt(region.begin, check, kEncryptionHeader))
        return false;
    for (char c : password)
        region.start.update(static_cast<uint8_t>(c));
    uint8_t last = 0;
    for (char c : check)
        last = region.start.decrypt(static_cast<uint8_t>(c));
    if (last != (crc >> 24) && last != (time >> 8))
        return false; // libarchive then reports the wrong password itself
    region.state = region.start;
    region.statePos = region.begin;

    set16(header, 6, get16(header, 6) & ~uint32_t{kEncrypted});
    if (localSize == csize)
        set32(header, 18, csize - kEncryptionHeader);
    m_patches.push_back({local, std::move(header)});
    set16(directory, at + 8, flags & ~uint32_t{kEncrypted});
    set32(directory, at + 20, csize - kEncryptionHeader);
    m_regions.push_back(std::move(region));
    return true;
}

bool DecryptedZipView::fillRegion(Region& region, int64_t from, int64_t to, char* out)
{
    const int64_t a = std::max(from, region.begin), b = std::min(to, region.end);
    const int64_t dataTo = std::min(b, region.dataEnd);
    if (a < dataTo) {
        char* data = out + (a - from);
        if (!readAt(a + kEncryptionHeader, data, dataTo - a))
            return false;
        if (region.statePos > a) {
            region.state = region.start;
            region.statePos = region.begin;
        }
        char skipped[4096];
        while (region.statePos < a) {
            const int64_t step = std::min<int64_t>(sizeof skipped, a - region.statePos);
            if (!readAt(region.statePos + kEncryptionHeader, skipped, step))
                return false;
            for (int64_t i = 0; i < step; ++i)
                region.state.decrypt(static_cast<uint8_t>(skipped[i]));
            region.statePos += step;
        }
        Cipher cipher = region.state; // a local copy: the byte stores below cannot alias its keys
        for (int64_t i = 0; i < dataTo - a; ++i)
            data[i] = static_cast<char>(cipher.decrypt(static_cast<uint8_t>(data[i])));
        region.state = cipher;
        region.statePos = dataTo;
    }
    const int64_t tailFrom = std::max(a, region.dataEnd);
    if (tailFrom < b)
        std::memcpy(out + (tailFrom - from), region.tail.data() + (tailFrom - region.dataEnd),
                    static_cast<std::size_t>(b - tailFrom));
    return true;
}

la_ssize_t DecryptedZipView::read(struct archive* reader, void* self, const void** buffer)
{
    auto& view = *static_cast<DecryptedZipView*>(self);
    const int64_t from = view.m_pos, size = std::min(kBlockSize, view.m_size - from);
    if (size <= 0)
        return 0;
    char* out = view.m_buffer.data();
    bool ok = view.readAt(from, out, size);
    const int64_t to = from + size;
    auto region = std::lower_bound(view.m_regions.begin(), view.m_regions.end(), from,
                                   [](const Region& r, int64_t pos) { return r.end <= pos; });
    for (; ok && region != view.m_regions.end() && region->begin < to; ++region)
        ok = view.fillRegion(*region, from, to, out);
    for (const Patch& patch : view.m_patches) {
        const int64_t a = std::max(from, patch.offset);
        const int64_t b = std::min(to, patch.offset + static_cast<int64_t>(patch.bytes.size()));
        if (a < b)
            std::memcpy(out + (a - from), patch.bytes.data() + (a - patch.offset), static_cast<std::size_t>(b - a));
    }
    if (!ok) {
        archive_set_error(reader, EIO, "Read error");
        return -1;
    }
    view.m_pos = to;
    *buffer = out;
    return static_cast<la_ssize_t>(size);
}

la_int64_t DecryptedZipView::seek(struct archive*, void* self, la_int64_t offset, int whence)
{
    auto& view = *static_cast<DecryptedZipView*>(self);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view.m_pos : view.m_size;
    view.m_pos = std::clamp<int64_t>(base + offset, 0, view.m_size);
    return view.m_pos;
}

int DecryptedZipView::openIn(struct archive* reader)
{
    archive_read_set_read_callback(reader, &DecryptedZipView::read);
    archive_read_set_seek_callback(reader, &DecryptedZipView::seek);
    archive_read_set_callback_data(reader, this);
    return archive_read_open1(reader);
}

} // namespace kestrun::archive
