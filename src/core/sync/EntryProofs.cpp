/*
 * Turns the listed SHA-256 digests into a lookup by entry name that hands out a fresh proof per
 * request. A proof hashes the content piece by piece through update, and matches then compares the
 * result with the listed digest.
 */
#include "core/sync/EntryProofs.h"

#include "core/release/Sha256.h"

#include <memory>
#include <unordered_map>

namespace kestrun::sync {

namespace {

class Sha256Proof : public archive::ContentProof
{
public:
    explicit Sha256Proof(const release::Sha256Digest& expected) : m_expected(expected)
    {
    }
    void update(const char* data, std::size_t size) override
    {
        m_hash.append(data, size);
    }
    bool matches() override
    {
        return m_hash.digest() == m_expected;
    }

private:
    release::Sha256Digest m_expected;
    release::Sha256 m_hash;
};

} // namespace

archive::ContentProofs proofsOf(const std::vector<SyncEntry>& entries, ContentCheck check)
{
    if (check != ContentCheck::Sha256)
        return {};
    // Shared with the returned lookup, which keeps the digests alive after entries is gone.
    auto digests = std::make_shared<std::unordered_map<std::string, release::Sha256Digest>>();
    for (const SyncEntry& entry : entries)
        digests->emplace(entry.name, entry.sha256);
    return [digests](const std::string& name) -> std::unique_ptr<archive::ContentProof> {
        // A null proof means that the entry is not listed and needs none.
        const auto found = digests->find(name);
        return found == digests->end() ? nullptr : std::make_unique<Sha256Proof>(found->second);
    };
}

} // namespace kestrun::sync
