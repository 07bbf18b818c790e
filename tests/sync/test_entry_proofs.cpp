// The proofs of entries: each entry's content against its listed SHA-256
#include "core/sync/EntryProofs.h"

#include <gtest/gtest.h>
#include <string>

using namespace kestrun;

namespace {

release::Sha256Digest sha256Of(const std::string& bytes)
{
    release::Sha256 hash;
    hash.append(bytes.data(), bytes.size());
    return hash.digest();
}

std::string bytesOf(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return bytes;
}

} // namespace

// An entry proves itself by its listed SHA-256; another content fails; an entry not listed needs no proof, nor does
// anything checked by CRC-32.
TEST(EntryProofs, AnEntryMatchesItsListedDigestOnly)
{
    const std::string content = bytesOf(300000, 3);
    sync::SyncEntry listed;
    listed.name = "KORVINAX.EXE";
    listed.size = content.size();
    listed.sha256 = sha256Of(content);
    const archive::ContentProofs proofs = sync::proofsOf({listed}, sync::ContentCheck::Sha256);
    ASSERT_TRUE(proofs);
    for (const bool same : {true, false}) {
        const auto proof = proofs("KORVINAX.EXE");
        ASSERT_NE(proof, nullptr);
        std::string fed = content;
        fed[12345] ^= same ? 0 : 1;
        proof->update(fed.data(), fed.size());
        EXPECT_EQ(proof->matches(), same);
    }
    EXPECT_EQ(proofs("README.TXT"), nullptr);
    EXPECT_FALSE(sync::proofsOf({listed}, sync::ContentCheck::Crc32));
}
