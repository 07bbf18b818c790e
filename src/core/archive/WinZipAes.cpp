// WinZip AES through libgcrypt: key derivation, AES-ECB over little-endian counter blocks, HMAC-SHA1
#include "core/archive/WinZipAes.h"

#include <algorithm>
#include <cstring>
#include <gcrypt.h>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kestrun::archive {

namespace {

// Checks a password, then decrypts an entry's data and authenticates it. The constructor sets up
// libgcrypt, start derives the keys and opens the cipher and MAC handles, decrypt takes the
// encrypted bytes in order, and authentic comes last. start must have returned true before
// decrypt, since the handles are null until then. m_counter and m_used keep the place in the key
// stream between calls, so pieces may have any size.
constexpr std::size_t kBlockSize = 16;
constexpr unsigned kIterations = 1000;

void check(gcry_error_t error)
{
    if (error)
        throw std::runtime_error(std::string("libgcrypt: ") + gcry_strerror(error));
}

// libgcrypt must be initialised once before use; no secure memory is needed for an archive password.
void initialise()
{
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and the next constructor tries again.
    std::call_once(once, [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            throw std::runtime_error("libgcrypt: version mismatch");
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

gcry_cipher_hd_t cipherOf(void* handle)
{
    return static_cast<gcry_cipher_hd_t>(handle);
}

gcry_md_hd_t macOf(void* handle)
{
    return static_cast<gcry_md_hd_t>(handle);
}

} // namespace

WinZipAes::WinZipAes()
{
    initialise();
}

WinZipAes::~WinZipAes()
{
    if (m_cipher)
        gcry_cipher_close(cipherOf(m_cipher));
    if (m_mac)
        gcry_md_close(macOf(m_mac));
}

std::size_t WinZipAes::saltSize(uint8_t strength)
{
    return strength >= 1 && strength <= 3 ? 4u + 4u * strength : 0u;
}

bool WinZipAes::start(std::string_view password, uint8_t strength, const unsigned char* salt,
                      const unsigned char* verifier)
{
    // Gives 16, 24 or 32; strength must be 1 to 3, as keys has room for no more. For 3, bytes 0-31
    // are the cipher key, 32-63 the MAC key and 64-65 the verifier.
    const std::size_t keySize = 8 + 8 * static_cast<std::size_t>(strength);
    unsigned char keys[2 * 32 + kVerifierSize];
    check(gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, salt, saltSize(strength),
                          kIterations, 2 * keySize + kVerifierSize, keys));
    if (std::memcmp(keys + 2 * keySize, verifier, kVerifierSize) != 0)
        return false;
    const int algorithm = strength == 1 ? GCRY_CIPHER_AES128 : strength == 2 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES256;
    gcry_cipher_hd_t cipher = nullptr;
    check(gcry_cipher_open(&cipher, algorithm, GCRY_CIPHER_MODE_ECB, 0));
    // Stored before the key is set, so that the destructor closes the handle if check throws.
    m_cipher = cipher;
    check(gcry_cipher_setkey(cipher, keys, keySize));
    gcry_md_hd_t mac = nullptr;
    check(gcry_md_open(&mac, GCRY_MD_SHA1, GCRY_MD_FLAG_HMAC));
    m_mac = mac;
    check(gcry_md_setkey(mac, keys + keySize, keySize));
    return true;
}

void WinZipAes::refillKeyStream()
{
    for (std::size_t block = 0; block < sizeof m_keyStream; block += kBlockSize) {
        // Raised before use, so the first block holds 1. libgcrypt's own counter mode counts
        // big-endian, hence the blocks built by hand and encrypted with ECB.
        ++m_counter;
        for (std::size_t i = 0; i < 8; ++i)
            m_keyStream[block + i] = static_cast<unsigned char>(m_counter >> (8 * i));
        std::memset(m_keyStream + block + 8, 0, 8);
    }
    check(gcry_cipher_encrypt(cipherOf(m_cipher), m_keyStream, sizeof m_keyStream, nullptr, 0));
    m_used = 0;
}

void WinZipAes::decrypt(unsigned char* data, std::size_t size)
{
    // The code covers the encrypted bytes, so this must precede the XOR that overwrites them.
    gcry_md_write(macOf(m_mac), data, size);
    while (size > 0) {
        if (m_used == sizeof m_keyStream)
            refillKeyStream();
        const std::size_t piece = std::min(size, sizeof m_keyStream - m_used);
        const unsigned char* stream = m_keyStream + m_used;
        for (std::size_t i = 0; i < piece; ++i)
            data[i] ^= stream[i];
        data += piece;
        size -= piece;
        m_used += piece;
    }
}

bool WinZipAes::authentic(const unsigned char* storedCode)
{
    // Reading finalises the MAC, so no decrypt may follow. SHA-1 yields 20 bytes, of which the
    // first 10 are compared.
    const unsigned char* code = gcry_md_read(macOf(m_mac), GCRY_MD_SHA1);
    return code && std::memcmp(code, storedCode, kAuthCodeSize) == 0;
}

} // namespace kestrun::archive
