// The traditional PKWARE cipher with table-driven CRC steps; the keys stay in registers across a block
#include "core/archive/TraditionalCipher.h"

#include <algorithm>
#include <iterator>
#include <array>

namespace kestrun::archive {

namespace {

// Decrypts with three 32-bit keys that each plain byte stirs, so bytes must pass through once and
// in stream order. The constructor runs the password through the keys, acceptHeader then runs the
// 12 header bytes, and after that the keys fit the entry's data. decrypt and decryptTogether both
// end in decryptInterleaved, which loads the keys from each lane's cipher and stores them back, so
// an entry may come in pieces.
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
constexpr uint32_t kMultiplier = 134775813u;

inline uint32_t crcStep(uint32_t crc, uint32_t byte)
{
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

inline void updateKeys(uint32_t& key0, uint32_t& key1, uint32_t& key2, uint32_t plain)
{
    key0 = crcStep(key0, plain);
    // The order matters: key1 takes the low byte of the new key0, and key2 below takes the high
    // byte of the new key1. The arithmetic wraps at 32 bits by design.
    key1 = (key1 + (key0 & 0xFF)) * kMultiplier + 1;
    key2 = crcStep(key2, key1 >> 24);
}

inline uint32_t streamByte(uint32_t key2)
{
    // Kept to 16 bits, the product stays below 2^32: at most 65535 * 65534.
    const uint32_t t = (key2 | 2) & 0xFFFF;
    return ((t * (t ^ 1)) >> 8) & 0xFF;
}

} // namespace

TraditionalCipher::TraditionalCipher(std::string_view password) : m_keys{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (const char c : password)
        updateKeys(m_keys[0], m_keys[1], m_keys[2], static_cast<unsigned char>(c));
}

bool TraditionalCipher::acceptHeader(const unsigned char* header, uint8_t checkByte)
{
    // A copy, because decrypt works in place. The keys move on even when the check fails, so
    // another password needs a new object.
    unsigned char plain[kHeaderSize];
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        plain[i] = header[i];
    decrypt(plain, kHeaderSize);
    return plain[kHeaderSize - 1] == checkByte;
}

void TraditionalCipher::decrypt(unsigned char* data, std::size_t size)
{
    Lane lane{this, data, size};
    Lane* lanes[] = {&lane};
    decryptInterleaved<1>(lanes, size);
}

// The next size bytes of N lanes, the keys of each in registers.
template <std::size_t N> void TraditionalCipher::decryptInterleaved(Lane* const* lanes, std::size_t size)
{
    uint32_t key0[N], key1[N], key2[N];
    unsigned char* data[N];
    for (std::size_t j = 0; j < N; ++j) {
        key0[j] = lanes[j]->cipher->m_keys[0];
        key1[j] = lanes[j]->cipher->m_keys[1];
        key2[j] = lanes[j]->cipher->m_keys[2];
        data[j] = lanes[j]->data;
    }
    for (std::size_t i = 0; i < size; ++i) {
        for (std::size_t j = 0; j < N; ++j) {
            const uint32_t plain = data[j][i] ^ streamByte(key2[j]);
            data[j][i] = static_cast<unsigned char>(plain);
            // Byte i + 1 of a lane needs these keys, while the lanes don't depend on each other.
            updateKeys(key0[j], key1[j], key2[j], plain);
        }
    }
    for (std::size_t j = 0; j < N; ++j) {
        lanes[j]->cipher->m_keys[0] = key0[j];
        lanes[j]->cipher->m_keys[1] = key1[j];
        lanes[j]->cipher->m_keys[2] = key2[j];
        lanes[j]->data += size;
        lanes[j]->size -= size;
    }
}

std::size_t TraditionalCipher::decryptTogether(Lane* const* lanes, std::size_t count)
{
    count = std::min(count, kMaxLanes);
    if (count == 0)
        return 0;
    // Sizes 100, 40 and 70 give 40 and leave 60, 0 and 30. An empty lane makes this 0, so finished
    // lanes must be taken out before the next call.
    std::size_t size = lanes[0]->size;
    for (std::size_t j = 1; j < count; ++j)
        size = std::min(size, lanes[j]->size);
    using Run = void (*)(Lane* const*, std::size_t);
    static constexpr Run kRuns[] = {decryptInterleaved<1>, decryptInterleaved<2>, decryptInterleaved<3>,
                                    decryptInterleaved<4>, decryptInterleaved<5>, decryptInterleaved<6>,
                                    decryptInterleaved<7>, decryptInterleaved<8>};
    static_assert(std::size(kRuns) == kMaxLanes);
    kRuns[count - 1](lanes, size);
    return size;
}

} // namespace kestrun::archive
