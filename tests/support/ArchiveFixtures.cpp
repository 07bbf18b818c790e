// Test archives made by zip, 7z and by a small writer of stored zip entries
#include "support/ArchiveFixtures.h"

#include "support/TempDir.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrun::test {

namespace {

uint32_t crc32(const std::string& data)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

uint32_t get16(const std::string& in, std::size_t at)
{
    return static_cast<unsigned char>(in.at(at)) | static_cast<unsigned char>(in.at(at + 1)) << 8;
}

uint32_t get32(const std::string& in, std::size_t at)
{
    return get16(in, at) | get16(in, at + 2) << 16;
}

void set16(std::string& in, std::size_t at, uint32_t value)
{
    std::string bytes;
    put16(bytes, value);
    in.replace(at, 2, bytes);
}

void set32(std::string& in, std::size_t at, uint32_t value)
{
    std::string bytes;
    put32(bytes, value);
    in.replace(at, 4, bytes);
}

// Writes the files into a fresh folder and runs command (with {zip} the archive) inside it.
void runInFolder(const std::string& zipPath, const ArchiveFiles& files, const std::string& command)
{
    TempDir source;
    for (const auto& [name, content] : files) {
        if (!name.empty() && name.back() == '/')
            runCommand("mkdir -p " + shellQuote(source / name));
        else
            writeFile(source / name, content);
    }
    std::filesystem::create_directories(std::filesystem::path(zipPath).parent_path());
    std::filesystem::remove(zipPath);
    if (runCommand("cd " + shellQuote(source.path()) + " && " + command + " " + shellQuote(zipPath) +
                   " . >/dev/null") != 0)
        throw std::runtime_error("could not build " + zipPath);
}

// The AES extra record (0x9901) inside an extra field, or npos.
std::size_t aesRecord(const std::string& zip, std::size_t extra, std::size_t length)
{
    for (std::size_t at = extra; at + 4 <= extra + length; at += 4 + get16(zip, at + 2))
        if (get16(zip, at) == 0x9901)
            return at;
    return std::string::npos;
}

// Turns every AE-2 entry into AE-1: vendor version 1 and the real CRC in both headers.
void rewriteAsAe1(const std::string& zipPath, const ArchiveFiles& files)
{
    std::string zip = readFile(zipPath);
    const std::size_t end = zip.rfind(std::string("PK\5\6", 4));
    std::size_t at = get32(zip, end + 16);
    for (uint32_t n = get16(zip, end + 10); n > 0; --n) {
        const uint32_t nameLength = get16(zip, at + 28), extraLength = get16(zip, at + 30);
        std::string name = zip.substr(at + 46, nameLength);
        const std::size_t local = get32(zip, at + 42);
        const std::size_t record = aesRecord(zip, at + 46 + nameLength, extraLength);
        if (const auto file = files.find(name); file != files.end() && record != std::string::npos) {
            const uint32_t crc = crc32(file->second);
            set16(zip, record + 4, 1);
            set32(zip, at + 16, crc);
            const std::size_t localRecord = aesRecord(zip, local + 30 + get16(zip, local + 26), get16(zip, local + 28));
            set16(zip, localRecord + 4, 1);
            set32(zip, local + 14, crc);
        }
        at += 46 + nameLength + extraLength + get16(zip, at + 32);
    }
    writeFile(zipPath, zip);
}

} // namespace

void makeZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password)
{
    runInFolder(zipPath, files, password.empty() ? "zip -q -r" : "zip -q -r -P " + shellQuote(password));
}

void makeAesZip(const std::string& zipPath, const ArchiveFiles& files, const std::string& password, AesVersion version)
{
    runInFolder(zipPath, files, "7z a -tzip -mem=AES256 -p" + shellQuote(password));
    if (version == AesVersion::AE1)
        rewriteAsAe1(zipPath, files);
}

void makeRawZip(const std::string& zipPath, const std::vector<RawEntry>& entries)
{
    std::string zip, directory;
    for (const RawEntry& entry : entries) {
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = crc32(entry.data);
        const auto size = static_cast<uint32_t>(entry.data.size());
        const auto nameLength = static_cast<uint32_t>(entry.name.size());
        std::string extra; // ZIP64: uncompressed size, then compressed size
        if (entry.claimedSize) {
            put16(extra, 1);
            put16(extra, 16);
            for (uint64_t value : {entry.claimedSize, uint64_t{size}}) {
                put32(extra, static_cast<uint32_t>(value));
                put32(extra, static_cast<uint32_t>(value >> 32));
            }
        }
        const uint32_t stated = entry.claimedSize ? 0xFFFFFFFFu : size;
        const auto extraLength = static_cast<uint32_t>(extra.size());
        put32(zip, 0x04034b50);
        for (uint32_t value : {entry.claimedSize ? 45u : 20u, 0u, 0u, 0u, 0x21u}) // version, flags, stored, time, date
            put16(zip, value);
        for (uint32_t value : {crc, stated, stated})
            put32(zip, value);
        put16(zip, nameLength);
        put16(zip, extraLength);
        zip += entry.name + extra + entry.data;

        put32(directory, 0x02014b50);
        for (uint32_t value : {0x0314u, 20u, 0u, 0u, 0u, 0x21u}) // made by Unix, version, flags, stored, time, date
            put16(directory, value);
        for (uint32_t value : {crc, stated, stated})
            put32(directory, value);
        for (uint32_t value : {nameLength, extraLength, 0u, 0u, 0u}) // name, extra, comment, disk, attributes
            put16(directory, value);
        put32(directory, entry.unixMode << 16);
        put32(directory, offset);
        directory += entry.name + extra;
    }
    const auto count = static_cast<uint32_t>(entries.size());
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    for (uint32_t value : {0u, 0u, count, count})
        put16(zip, value);
    put32(zip, static_cast<uint32_t>(directory.size()));
    put32(zip, directoryOffset);
    put16(zip, 0);
    writeFile(zipPath, zip);
}

void makeEmptyZip(const std::string& zipPath)
{
    makeRawZip(zipPath, {});
}

} // namespace kestrun::test
