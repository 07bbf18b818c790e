// Ed25519 key pairs, signatures and their verification (RFC 8032), through libgcrypt
#pragma once

#include <array>
#include <string_view>

namespace kestrun::release {

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 32>; // the 32-byte seed of RFC 8032
using Signature = std::array<unsigned char, 64>;

struct KeyPair
{
    SecretKey secret;
    PublicKey publicKey;
};

// A new key pair from the system's random source; its public key is usable. Throws std::runtime_error when
// libgcrypt fails.
KeyPair generateKeyPair();
// The public key that belongs to secret. Throws std::runtime_error when libgcrypt fails.
PublicKey publicKeyOf(const SecretKey& secret);
// The signature of message by secret. Throws std::runtime_error when libgcrypt fails.
Signature sign(const SecretKey& secret, std::string_view message);
// False for a public key whose y coordinate is not below the field's prime or has its top 31 bits clear: no key
// pair is made with one (the odds are 2^-31), and libgcrypt 1.10 aborts the process when it verifies with such a key.
bool isUsablePublicKey(const PublicKey& key);
// True when signature is key's signature of message. False for any other outcome: a signature by another key or
// of other bytes, a key that is no point of the curve or not usable.
bool verify(const PublicKey& key, std::string_view message, const Signature& signature);

} // namespace kestrun::release
