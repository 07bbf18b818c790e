// SHA-256 and Ed25519 through libgcrypt: known answers, and keys libgcrypt must never be handed
#include "core/release/BackgroundSha256.h"
#include "core/release/Ed25519.h"
#include "core/release/Hex.h"
#include "core/release/Sha256.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace kestrun::release;

namespace {

std::string sha256Hex(const std::string& text)
{
    Sha256 hash;
    hash.append(text.data(), text.size());
    return toHex(hash.digest());
}

std::string bytes(const std::string& hex)
{
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

} // namespace

TEST(Sha256, KnownAnswers)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesResetAndADigestOnTheWay)
{
    Sha256 hash;
    hash.append("junk", 4);
    hash.reset();
    hash.append("a", 1);
    EXPECT_EQ(toHex(hash.digest()), sha256Hex("a")); // the hash goes on after a digest
    hash.append("bc", 2);
    EXPECT_EQ(toHex(hash.digest()), sha256Hex("abc"));
}

// Hashed on its own thread, in blocks: the same digest as in one piece, whatever the pieces and resets
TEST(BackgroundSha256, SameDigestAsInOnePieceAcrossBlocksAndResets)
{
    std::string text(BackgroundSha256::kBlockSize * (BackgroundSha256::kMaxQueued + 3) + 12345, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 131 + i / 7);
    BackgroundSha256 hash;
    EXPECT_EQ(toHex(hash.digest()), sha256Hex(""));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{32768}, std::size_t{1000003}}) {
        SCOPED_TRACE(piece);
        hash.append("bytes before a restart", 22);
        hash.append(text.data(), BackgroundSha256::kBlockSize * 3); // queued blocks that the reset drops
        hash.reset();
        for (std::size_t at = 0; at < text.size(); at += piece)
            hash.append(text.data() + at, std::min(piece, text.size() - at));
        EXPECT_EQ(toHex(hash.digest()), sha256Hex(text));
        hash.reset();
    }
    hash.append(text.data(), text.size()); // dropped by the destructor, unhashed
}

// RFC 8032, 7.1, tests 1 to 3
TEST(Ed25519, RfcTestVectors)
{
    const struct
    {
        const char* secret;
        const char* publicKey;
        const char* message;
        const char* signature;
    } vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e"
         "24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "a"
         "eeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28dc027beceea1ec40a"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.publicKey);
        const SecretKey secret = *fromHex<32>(v.secret);
        const PublicKey publicKey = *fromHex<32>(v.publicKey);
        const std::string message = bytes(v.message);
        EXPECT_EQ(publicKeyOf(secret), publicKey);
        const Signature signature = sign(secret, message);
        EXPECT_EQ(toHex(signature), v.signature);
        EXPECT_TRUE(verify(publicKey, message, signature));
        EXPECT_FALSE(verify(publicKey, message + "x", signature));
        Signature flipped = signature;
        flipped[40] ^= 0x01;
        EXPECT_FALSE(verify(publicKey, message, flipped));
    }
}

TEST(Ed25519, ANewKeyPairSignsAndOnlyItsPublicKeyVerifies)
{
    const KeyPair keys = generateKeyPair();
    const KeyPair other = generateKeyPair();
    EXPECT_NE(keys.secret, other.secret);
    EXPECT_EQ(publicKeyOf(keys.secret), keys.publicKey);
    EXPECT_TRUE(isUsablePublicKey(keys.publicKey));
    const Signature signature = sign(keys.secret, "release");
    EXPECT_TRUE(verify(keys.publicKey, "release", signature));
    EXPECT_FALSE(verify(other.publicKey, "release", signature));
}

// libgcrypt 1.10 aborts the process on these keys ("mulm_25519: different sizes"); verify refuses them itself
TEST(Ed25519, KeysThatAreNoUsablePointAreRefusedWithoutReachingTheLibrary)
{
    const Signature signature =
        sign(*fromHex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"), "");
    for (const char* key : {
             "0000000000000000000000000000000000000000000000000000000000000000", // all zero
             "0100000000000000000000000000000000000000000000000000000000000000", // the neutral point
             "0000000000000000000000000000000000000000000000000000000000000080", // zero with the sign bit
             "ffffffffffffffffffffffffffffffffffffffffffffffffffffff0000000000", // top 40 bits clear
             "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", // y = p
             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", // y = 2^255 - 1
         }) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(isUsablePublicKey(*fromHex<32>(key)));
        EXPECT_FALSE(verify(*fromHex<32>(key), "", signature));
    }
    // a key that passes the guard reaches the library, which answers no (no point of the curve, or not the signer)
    EXPECT_FALSE(
        verify(*fromHex<32>("0000000000000000000000000000000000000000000000000000000000001080"), "", signature));
}

TEST(Hex, RoundTripAndStrictness)
{
    const auto key = fromHex<2>("0aFf", false);
    ASSERT_TRUE(key);
    EXPECT_EQ(toHex(*key), "0aff");
    EXPECT_FALSE(fromHex<2>("0aFf"));  // upper case only where allowed
    EXPECT_FALSE(fromHex<2>("0af"));   // length
    EXPECT_FALSE(fromHex<2>("0afg"));  // digit
    EXPECT_FALSE(fromHex<2>("0af f")); // blank
}
