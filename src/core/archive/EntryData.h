// One entry's stored data: found through its local header, checked against the directory, decrypted in pieces
#pragma once

#include "core/archive/ArchiveFile.h"
#include "core/archive/TraditionalCipher.h"
#include "core/archive/WinZipAes.h"
#include "core/archive/ZipDirectory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::archive {

// Why an entry cannot be unpacked: an engine code of ZipError and its text.
struct EntryError
{
    int32_t code = 0;
    std::string text;
    bool passwordRequest = false; // the password did not open the entry: the engine asks for another
};

// The method that an entry's data is compressed with, behind any WinZip AES encryption.
uint16_t compressionMethod(const ZipEntry& entry);

class EntryData
{
public:
    // Checks that the entry's method and encryption are supported, reads its local header and data descriptor and
    // checks them against the directory, and starts the decryption with password. failure() tells what failed.
    EntryData(const ByteSource& source, const ZipEntry& entry, std::string_view password);

    // Set when the entry cannot be read: at the start, or after a read error.
    const std::optional<EntryError>& failure() const;

    // Reads and decrypts the next piece of the compressed data into out, at most capacity bytes. Returns its size;
    // 0 at the end or on a read error (then failure() is set). The WinZip AES code is checked when the end is reached.
    std::size_t read(unsigned char* out, std::size_t capacity);

    // read() for the decryption of several entries together: traditional encryption is left to the caller, who
    // decrypts the piece with cipher (null when there is nothing to do) before this entry is read any further.
    std::size_t readEncrypted(unsigned char* out, std::size_t capacity, TraditionalCipher*& cipher);

    // True when read() has nothing more to give.
    bool exhausted() const;

    // At the end: false when a WinZip AES authentication code did not match.
    bool authentic() const;

    // Where the entry's stored bytes end: after its data and, when it has one, its data descriptor. Known once the
    // local header and descriptor were read (the start of the entry's span is its local header's offset); 0 when
    // they could not be.
    uint64_t storedEnd() const;

private:
    void start(const ZipEntry& entry, std::string_view password);
    bool checkLocalHeader(const ZipEntry& entry);
    bool checkDescriptor(const ZipEntry& entry, uint64_t dataEnd);
    void startDecryption(const ZipEntry& entry, std::string_view password);
    void fail(int32_t code, const std::string& reason, bool passwordRequest = false);
    bool readOrFail(uint64_t offset, void* out, std::size_t size);

    const ByteSource& m_source;
    std::string m_name;
    std::optional<EntryError> m_failure;
    uint16_t m_localFlags = 0;
    uint16_t m_localTime = 0;
    uint64_t m_position = 0; // the next byte of (encrypted) data to read
    uint64_t m_end = 0;      // where that data ends
    uint64_t m_storedEnd = 0;
    std::unique_ptr<TraditionalCipher> m_traditional;
    std::unique_ptr<WinZipAes> m_aes;
    bool m_authentic = true;
    bool m_verified = false;
};

} // namespace kestrun::archive
