// The central directory of a zip archive: every entry's name, sizes, method and place, checked against the file
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrun::archive {

// One entry as the central directory describes it.
struct ZipEntry
{
    std::string name;    // UTF-8, with its folders, as stored ("\" kept)
    std::string rawName; // the stored bytes, which the local header must repeat
    uint16_t flags = 0;
    uint16_t method = 0; // for WinZip AES entries kMethodAes; the real method is aesMethod
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0; // with any encryption header and trailer
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint64_t limit = 0;   // where the next entry's local header or the directory begins
    int64_t unixTime = 0; // from an extended timestamp field; hasUnixTime tells whether there was one
    bool hasUnixTime = false;
    bool folder = false;
    uint8_t aesStrength = 0; // 1, 2, 3 for AES-128, -192, -256; 0 when the entry has no AES record
    uint16_t aesVersion = 0; // 1 for AE-1, 2 for AE-2
    uint16_t aesMethod = 0;
};

struct ZipDirectory
{
    std::vector<ZipEntry> entries; // in the directory's order
    std::string error;             // why the directory could not be read; empty on success
};

// Reads the directory: the end record (after a comment of up to 64 KiB), the ZIP64 end record through its
// locator, each entry with its ZIP64, AES and timestamp fields. Every offset and size is checked against the file
// before it is used, the directory must end exactly where the ZIP64 end record or the end record begins and hold
// exactly the entries its end record counts, and entries whose stored data would overlap are refused.
// Single-volume archives only.
ZipDirectory readZipDirectory(const ByteSource& source);

// The fields that a central and a local header share, in the same order from the flags on (at: the flags' field):
// flags, method, DOS time and date, CRC, sizes; and the lengths of the name and the extra block that follow.
void readSharedHeaderFields(const unsigned char* at, ZipEntry& entry, std::size_t& nameLength,
                            std::size_t& extraLength);

// The fields of an extra block (of a central or a local header) that matter here: ZIP64 values replace the entry's
// 0xFFFFFFFF sizes (and, where wideOffset/wideDisk, its local offset and disk), the WinZip AES record, the extended
// timestamp's modification time. False when a ZIP64 field lacks a value it must hold.
bool readExtraFields(const unsigned char* extra, std::size_t length, ZipEntry& entry, bool wideOffset, bool wideDisk,
                     uint32_t& disk);

} // namespace kestrun::archive
