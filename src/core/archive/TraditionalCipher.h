// The traditional PKWARE encryption of zip entries, decrypting
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrun::archive {

class TraditionalCipher
{
public:
    static constexpr std::size_t kHeaderSize = 12;

    // The cipher keyed with password.
    explicit TraditionalCipher(std::string_view password);

    // Decrypts the 12-byte encryption header that starts the entry's data; true when its last byte is checkByte
    // (the CRC's high byte, or the DOS time's high byte for entries followed by a data descriptor). A wrong
    // password passes this test once in 256 times; the CRC then tells.
    bool acceptHeader(const unsigned char* header, uint8_t checkByte);

    // Decrypts size bytes in place.
    void decrypt(unsigned char* data, std::size_t size);

    // A piece of one entry for decryptTogether.
    struct Lane
    {
        TraditionalCipher* cipher;
        unsigned char* data;
        std::size_t size;
    };
    static constexpr std::size_t kMaxLanes = 8;

    // Decrypts as many bytes of each piece as the shortest holds, for the first kMaxLanes pieces (of different
    // entries) at once, and moves each piece past them. Each byte depends on the one before, so one entry keeps the
    // processor waiting on that chain; running several interleaved fills those waits and about triples the throughput.
    // Returns the number of bytes decrypted in each piece.
    static std::size_t decryptTogether(Lane* const* lanes, std::size_t count);

private:
    template <std::size_t N> static void decryptInterleaved(Lane* const* lanes, std::size_t size);

    uint32_t m_keys[3];
};

} // namespace kestrun::archive
