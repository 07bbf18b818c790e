// The release manifest: the signed list of a release's files with their sizes and SHA-256 digests, as text
//
// Version 1, every line ended by one LF:
//     kestrun-release-manifest 1
//     <SHA-256, 64 lower-case hex digits> <size in bytes, decimal> <file name>     (one line per file)
//     signature <Ed25519 signature, 128 lower-case hex digits>
// The signature covers every byte before its line. A file name is 1 to 255 printable ASCII characters without
// / \ : * ? " < > |, neither "." nor "..", not starting with a blank nor ending with a blank or a dot, and
// unique without regard to case.
#pragma once

#include "core/release/Ed25519.h"
#include "core/release/Sha256.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::release {

inline constexpr std::string_view kManifestName = "release.manifest";
inline constexpr std::string_view kManifestVersionLine = "kestrun-release-manifest 1";
inline constexpr std::size_t kMaxManifestSize = 1 << 20;
inline constexpr std::size_t kMaxManifestLine = 1024;
inline constexpr std::size_t kMaxManifestEntries = 10000;

struct ManifestEntry
{
    std::string name;
    std::uint64_t size = 0;
    Sha256Digest sha256{};
};

struct ReleaseManifest
{
    std::vector<ManifestEntry> entries;
    // The entry of exactly this name; nullptr when it is not listed.
    const ManifestEntry* find(std::string_view name) const;
};

// What the text of a manifest holds, before or after its signature is checked.
struct ManifestReading
{
    bool ok() const
    {
        return problem.empty();
    }
    ReleaseManifest manifest;
    bool signatureChecked = false; // the signature was looked at (and, when problem is set, refused)
    std::string problem;           // empty when the text was taken; else what was wrong (English, for the log)
};

// True when name may be listed (see above).
bool isValidFileName(std::string_view name);

// The manifest of entries signed by secret. Throws std::invalid_argument naming the first entry whose name may not
// be listed or repeats another, and std::runtime_error when libgcrypt fails.
std::string writeManifest(const std::vector<ManifestEntry>& entries, const SecretKey& secret);

// Reads a manifest and takes it only when its signature verifies with key. The signature is checked before the
// entries are read, so that only signed bytes reach the entry parser.
ManifestReading readManifest(std::string_view text, const PublicKey& key);

// Reads a manifest's lines without checking its signature (for the parser's own tests and fuzzing).
ManifestReading parseManifest(std::string_view text);

} // namespace kestrun::release
