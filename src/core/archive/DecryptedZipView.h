// A read-through view of a zip archive in which entries with traditional PKWARE encryption appear decrypted
#pragma once

#include <archive.h>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kestrun::archive {

// libarchive 3.6 decrypts traditional entries one byte at a time through two zlib calls per byte, which
// costs several times the inflating. This view hands libarchive a consistent unencrypted archive instead:
// each such entry's data is decrypted here with a table cipher and shifted over its 12-byte encryption
// header, the header fields are patched to match, and offsets stay as they are. libarchive still checks
// every entry's CRC, so a fault in the view shows as a CRC error, never as silent damage.
class DecryptedZipView
{
public:
    // Prepares the view. False when there is nothing to gain or anything is unusual (no traditional entry,
    // ZIP64, overlapping entries, a password that fails an entry's check byte): then libarchive reads the
    // archive itself and reports what it finds.
    bool prepare(const std::string& nativePath, const std::string& password);

    // Opens the prepared view in a reader that has its formats and passwords set.
    int openIn(struct archive* reader);

private:
    struct Cipher
    {
        uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
        void update(uint8_t plain);
        uint8_t decrypt(uint8_t cipher);
    };
    struct Region // an entry's data, its data descriptor and its 12 spare bytes, in view positions
    {
        int64_t begin = 0;   // where the decrypted data starts (the first byte of the encryption header)
        int64_t dataEnd = 0; // begin + compressed size - 12
        int64_t end = 0;     // dataEnd + descriptor + 12
        std::string tail;    // the patched descriptor followed by 12 zero bytes
        Cipher start;        // after the encryption header
        Cipher state;
        int64_t statePos = 0;
    };
    struct Patch
    {
        int64_t offset = 0;
        std::string bytes;
    };

    bool readAt(int64_t offset, char* out, int64_t size);
    bool addEntry(std::string& directory, std::size_t at, const std::string& password);
    bool fillRegion(Region& region, int64_t from, int64_t to, char* out);
    static la_ssize_t read(struct archive*, void* self, const void** buffer);
    static la_int64_t seek(struct archive*, void* self, la_int64_t offset, int whence);

    std::ifstream m_file;
    int64_t m_size = 0;
    int64_t m_pos = 0;
    std::vector<Region> m_regions;
    std::vector<Patch> m_patches;
    std::vector<char> m_buffer;
};

} // namespace kestrun::archive
