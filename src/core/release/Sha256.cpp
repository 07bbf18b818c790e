// SHA-256 of a stream of bytes, through libgcrypt
#include "core/release/Sha256.h"

#include "core/release/Gcrypt.h"

#include <cstring>
#include <gcrypt.h>

namespace kestrun::release {

namespace {

gcry_md_hd_t hashOf(void* handle)
{
    return static_cast<gcry_md_hd_t>(handle);
}

} // namespace

Sha256::Sha256()
{
    initialiseGcrypt();
    gcry_md_hd_t handle = nullptr;
    checkGcrypt(gcry_md_open(&handle, GCRY_MD_SHA256, 0), "SHA-256");
    m_handle = handle;
}

Sha256::~Sha256()
{
    gcry_md_close(hashOf(m_handle));
}

void Sha256::append(const void* data, std::size_t size)
{
    gcry_md_write(hashOf(m_handle), data, size);
}

Sha256Digest Sha256::digest() const
{
    // a copy is finished, so that the stream itself can go on
    gcry_md_hd_t copy = nullptr;
    checkGcrypt(gcry_md_copy(&copy, hashOf(m_handle)), "SHA-256");
    Sha256Digest digest{};
    std::memcpy(digest.data(), gcry_md_read(copy, GCRY_MD_SHA256), digest.size());
    gcry_md_close(copy);
    return digest;
}

void Sha256::reset()
{
    gcry_md_reset(hashOf(m_handle));
}

} // namespace kestrun::release
