// Zip archives for tests, made by the real tools (zip, 7z) or, for names no tool writes, by code
#pragma once

#include <cstddef>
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

// Builds zipPath with 7z -tzip -mem=AES<bits> (WinZip AES-128, -192 or -256). 7-Zip writes AE-2; AE1 rewrites
// the entries' AES records to AE-1 and fills in their CRCs, as other tools write it. Throws std::runtime_error on
// failure.
void makeAesZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password,
                AesVersion version = AesVersion::AE2, int bits = 256);

// Builds zipPath by running command followed by the archive's path and "." in a folder holding the files, e.g.
// "zip -q -r -fz" or "7z a -tzip -mm=LZMA". Throws std::runtime_error when the command fails.
void makeArchiveWith(const std::string& zipPath, const ArchiveFiles& files, const std::string& command);

// An entry written verbatim by makeRawZip.
struct RawEntry
{
    std::string name;            // stored as given: "../x", "/abs", "C:\\x" are kept
    std::string data;            // stored as given (its CRC and sizes are those of these bytes)
    uint32_t unixMode = 0100644; // e.g. 0120777 for a symbolic link whose data is the target
    uint64_t claimedSize = 0;    // not 0: the uncompressed size the entry claims, in a ZIP64 extra field
    uint16_t method = 0;         // the method both headers name
    uint16_t flags = 0;          // general purpose flags of both headers, e.g. 0x800 for a UTF-8 name
    uint8_t host = 3;            // the system that made it: 3 Unix (unixMode in the attributes), 0 MS-DOS
    uint32_t dosAttributes = 0;  // for other hosts: the low byte of the attributes, e.g. 0x10 for a folder
    uint16_t dosTime = 0;
    uint16_t dosDate = 0x21; // 1980-01-01
};

struct RawZipOptions
{
    std::string comment;
    bool zip64 = false; // a ZIP64 end record and its locator, the end record holding 0xFFFF..
};

// Builds a zip with unencrypted entries in the given order, names exactly as given.
void makeRawZip(const std::string& zipPath, const std::vector<RawEntry>& entries, const RawZipOptions& options = {});
// The bytes of that zip.
std::string rawZipBytes(const std::vector<RawEntry>& entries, const RawZipOptions& options = {});

// Where the records of a zip archive lie, for tests that damage one on purpose (end record found by its
// signature from the end, entries through the central directory; no ZIP64).
struct ZipLayout
{
    std::size_t endRecord = 0;
    std::vector<std::size_t> central; // central headers, in the directory's order
    std::vector<std::size_t> local;   // each entry's local header
};
ZipLayout zipLayout(const std::string& zip);

// Little-endian fields of size 2, 4 or 8 bytes.
uint64_t getField(const std::string& bytes, std::size_t at, int size);
void setField(std::string& bytes, std::size_t at, int size, uint64_t value);

// A zip archive with no entries (only its end record).
void makeEmptyZip(const std::string& zipPath);

} // namespace kestrun::test
