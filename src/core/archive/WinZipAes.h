// WinZip AES encryption of zip entries (AE-1, AE-2), decrypting and authenticating, through libgcrypt
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrun::archive {

class WinZipAes
{
public:
    static constexpr std::size_t kVerifierSize = 2;
    static constexpr std::size_t kAuthCodeSize = 10;

    WinZipAes();
    ~WinZipAes();
    WinZipAes(const WinZipAes&) = delete;
    WinZipAes& operator=(const WinZipAes&) = delete;

    // The salt's size for strength 1, 2, 3 (AES-128, -192, -256); 0 for any other strength.
    static std::size_t saltSize(uint8_t strength);

    // Derives the keys from password and the entry's salt (PBKDF2-HMAC-SHA1, 1000 rounds) and checks the
    // password verifier; false when the verifier does not match (a wrong password). Throws std::runtime_error
    // when libgcrypt fails.
    bool start(std::string_view password, uint8_t strength, const unsigned char* salt, const unsigned char* verifier);

    // Adds size bytes of encrypted data to the authentication code and decrypts them in place (AES in counter
    // mode, the counter little-endian from 1).
    void decrypt(unsigned char* data, std::size_t size);

    // True when the stored 10-byte code matches HMAC-SHA1 over all the encrypted data.
    bool authentic(const unsigned char* storedCode);

private:
    void refillKeyStream();

    void* m_cipher = nullptr; // gcry_cipher_hd_t
    void* m_mac = nullptr;    // gcry_md_hd_t
    uint64_t m_counter = 0;
    unsigned char m_keyStream[4096];
    std::size_t m_used = sizeof m_keyStream;
};

} // namespace kestrun::archive
