// Zip archives for tests, made by the real tools (zip, 7z) or, for names no tool writes, by code
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrun::test {

// Relative path ("a/b/c.txt", "/" as separator) -> content. A path ending in "/" is an empty folder.
using ArchiveFiles = std::map<std::string, std::string>;

// Builds zipPath with Info-ZIP zip (entries deflated, folders stored), with traditional PKWARE encryption
// when password is not empty. Throws std::runtime_error when zip fails.
void makeZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password = {});

enum class AesVersion { AE1, AE2 };

// Builds zipPath with 7z -tzip -mem=AES256 (WinZip AES-256). 7-Zip writes AE-2; AE1 rewrites the entries'
// AES records to AE-1 and fills in their CRCs, as other tools write it. Throws std::runtime_error on failure.
void makeAesZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password,
                AesVersion version = AesVersion::AE2);

// An entry written verbatim by makeRawZip.
struct RawEntry
{
    std::string name;            // stored as given: "../x", "/abs", "C:\\x" are kept
    std::string data;            // stored uncompressed
    uint32_t unixMode = 0100644; // e.g. 0120777 for a symbolic link whose data is the target
    uint64_t claimedSize = 0;    // not 0: the uncompressed size the entry claims, in a ZIP64 extra field
};

// Builds a zip with stored, unencrypted entries in the given order, names exactly as given.
void makeRawZip(const std::string& zipPath, const std::vector<RawEntry>& entries);

// A zip archive with no entries (only its end record).
void makeEmptyZip(const std::string& zipPath);

} // namespace kestrun::test
