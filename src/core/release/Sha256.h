// SHA-256 of a stream of bytes, through libgcrypt
#pragma once

#include <array>
#include <cstddef>

namespace kestrun::release {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256
{
public:
    // Throws std::runtime_error when libgcrypt cannot start a hash.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds size bytes to the hashed stream.
    void append(const void* data, std::size_t size);
    // The digest of every byte appended since the start or the last reset; the hash may go on afterwards.
    Sha256Digest digest() const;
    // Forgets every byte appended.
    void reset();

private:
    void* m_handle = nullptr; // gcry_md_hd_t
};

} // namespace kestrun::release
