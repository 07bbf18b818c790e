// The release manifest: the signed list of a release's files with their sizes and SHA-256 digests, as text
//
// Every line ended by one LF; version 1:
//     kestrun-release-manifest 1
//     <SHA-256, 64 lower-case hex digits> <size in bytes, decimal> <file name>     (one line per file)
//     signature <Ed25519 signature, 128 lower-case hex digits>
// Version 2 adds the release number after the version line and, after the files, one line per archive whose
// entries are listed in a side file (EntryList.h) named "<archive>.entries"; both the archive and its side file are
// listed files, so the one signature covers every entry list through the side file's size and SHA-256:
//     kestrun-release-manifest 2
//     release <release number, decimal, at least 1>
//     <SHA-256> <size> <file name>                                                  (one line per file)
//     entries <archive's file name>                                                 (one line per listed archive)
//     signature <Ed25519 signature>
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
inline constexpr std::string_view kManifestVersion2Line = "kestrun-release-manifest 2";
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
    int version = 1;
    std::uint64_t release = 0; // the release number (version 2); 0 in version 1
    std::vector<ManifestEntry> entries;
    std::vector<std::string> entryLists; // the archives whose entries a side file lists (version 2), in order

    // The entry of exactly this name; nullptr when it is not listed.
    const ManifestEntry* find(std::string_view name) const;
    // The entry of the side file that lists archive's entries; nullptr when the manifest lists none for it.
    const ManifestEntry* entryListOf(std::string_view archive) const;
};

// The name of the side file that lists archive's entries: "<archive>.entries".
std::string entryListFileName(std::string_view archive);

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

// The line "<sha256> <size> <name>" of entry, with its LF.
std::string manifestEntryLine(const ManifestEntry& entry);
// Reads such a line (without its LF): the problem, or empty with entry filled.
std::string parseManifestEntry(std::string_view line, ManifestEntry& entry);

// The version 1 manifest of entries signed by secret. Throws std::invalid_argument naming the first entry whose
// name may not be listed or repeats another, and std::runtime_error when libgcrypt fails.
std::string writeManifest(const std::vector<ManifestEntry>& entries, const SecretKey& secret);

// The manifest of its version (1 or 2) signed by secret. Throws as above, and std::invalid_argument when an archive
// of entryLists or its side file is not listed, is named twice, or the release number of version 2 is 0.
std::string writeManifest(const ReleaseManifest& manifest, const SecretKey& secret);

// Reads a manifest of version 1 or 2 and takes it only when its signature verifies with key. The signature is
// checked before the entries are read, so that only signed bytes reach the entry parser.
ManifestReading readManifest(std::string_view text, const PublicKey& key);

// Reads a manifest's lines without checking its signature (for the parser's own tests and fuzzing).
ManifestReading parseManifest(std::string_view text);

} // namespace kestrun::release
