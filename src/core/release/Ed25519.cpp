// Ed25519 key pairs, signatures and their verification (RFC 8032), through libgcrypt
#include "core/release/Ed25519.h"

#include "core/release/Gcrypt.h"

#include <algorithm>
#include <cstring>
#include <gcrypt.h>
#include <memory>
#include <stdexcept>

namespace kestrun::release {

namespace {

struct SexpRelease
{
    void operator()(gcry_sexp* sexp) const
    {
        gcry_sexp_release(sexp);
    }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;

// The bytes of the value named token inside sexp, right-aligned in N bytes (libgcrypt may drop leading zeros).
template <std::size_t N> std::array<unsigned char, N> valueOf(const Sexp& sexp, const char* token)
{
    const Sexp element(gcry_sexp_find_token(sexp.get(), token, 0));
    std::size_t size = 0;
    const char* data = element ? gcry_sexp_nth_data(element.get(), 1, &size) : nullptr;
    if (!data || size == 0 || size > N)
        throw std::runtime_error(std::string("libgcrypt: no ") + token + " of " + std::to_string(N) + " bytes");
    std::array<unsigned char, N> bytes{};
    std::memcpy(bytes.data() + (N - size), data, size);
    return bytes;
}

Sexp secretKeyExpression(const SecretKey& secret)
{
    gcry_sexp_t key = nullptr;
    checkGcrypt(gcry_sexp_build(&key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                                static_cast<int>(secret.size()), secret.data()),
                "Ed25519 secret key");
    return Sexp(key);
}

Sexp dataExpression(std::string_view message)
{
    gcry_sexp_t data = nullptr;
    checkGcrypt(gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                                static_cast<int>(message.size()), message.data()),
                "Ed25519 message");
    return Sexp(data);
}

} // namespace

KeyPair generateKeyPair()
{
    initialiseGcrypt();
    for (;;) {
        gcry_sexp_t parameters = nullptr;
        checkGcrypt(gcry_sexp_build(&parameters, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))"),
                    "Ed25519 key generation");
        const Sexp request(parameters);
        gcry_sexp_t generated = nullptr;
        checkGcrypt(gcry_pk_genkey(&generated, request.get()), "Ed25519 key generation");
        const Sexp pair(generated);
        KeyPair keys{valueOf<32>(pair, "d"), {}};
        keys.publicKey = publicKeyOf(keys.secret);
        if (isUsablePublicKey(keys.publicKey))
            return keys;
    }
}

PublicKey publicKeyOf(const SecretKey& secret)
{
    initialiseGcrypt();
    const Sexp key = secretKeyExpression(secret);
    gcry_ctx_t context = nullptr;
    checkGcrypt(gcry_mpi_ec_new(&context, key.get(), nullptr), "Ed25519 public key");
    gcry_mpi_t point = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
    unsigned bits = 0;
    const void* encoded = point ? gcry_mpi_get_opaque(point, &bits) : nullptr;
    PublicKey publicKey{};
    const bool whole = encoded && bits == 8 * publicKey.size();
    if (whole)
        std::memcpy(publicKey.data(), encoded, publicKey.size());
    gcry_mpi_release(point);
    gcry_ctx_release(context);
    if (!whole)
        throw std::runtime_error("libgcrypt: Ed25519 public key: no point of 32 bytes");
    return publicKey;
}

Signature sign(const SecretKey& secret, std::string_view message)
{
    initialiseGcrypt();
    const Sexp key = secretKeyExpression(secret);
    const Sexp data = dataExpression(message);
    gcry_sexp_t result = nullptr;
    checkGcrypt(gcry_pk_sign(&result, data.get(), key.get()), "Ed25519 signature");
    const Sexp signature(result);
    const auto r = valueOf<32>(signature, "r");
    const auto s = valueOf<32>(signature, "s");
    Signature bytes{};
    std::copy(r.begin(), r.end(), bytes.begin());
    std::copy(s.begin(), s.end(), bytes.begin() + 32);
    return bytes;
}

bool isUsablePublicKey(const PublicKey& key)
{
    // y is little-endian below the sign bit of x in bit 255; it must lie below p = 2^255 - 19 (RFC 8032 5.1.3)
    const bool topBitsClear = (key[28] | key[29] | key[30] | (key[31] & 0x7F)) == 0;
    const bool belowP = key[0] < 0xED || (key[31] & 0x7F) != 0x7F ||
                        !std::all_of(key.begin() + 1, key.begin() + 31, [](unsigned char b) { return b == 0xFF; });
    return !topBitsClear && belowP;
}

bool verify(const PublicKey& key, std::string_view message, const Signature& signature)
{
    if (!isUsablePublicKey(key))
        return false;
    initialiseGcrypt();
    gcry_sexp_t publicKey = nullptr;
    checkGcrypt(gcry_sexp_build(&publicKey, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                                static_cast<int>(key.size()), key.data()),
                "Ed25519 public key");
    const Sexp keyExpression(publicKey);
    gcry_sexp_t value = nullptr;
    checkGcrypt(gcry_sexp_build(&value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                                signature.data() + 32),
                "Ed25519 signature");
    const Sexp signatureExpression(value);
    const Sexp data = dataExpression(message);
    return gcry_pk_verify(signatureExpression.get(), data.get(), keyExpression.get()) == 0;
}

} // namespace kestrun::release
