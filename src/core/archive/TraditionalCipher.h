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

private:
    uint32_t m_keys[3];
};

} // namespace kestrun::archive
