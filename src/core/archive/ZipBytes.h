// Little-endian fields of zip records
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrun::archive {

inline uint16_t get16(const unsigned char* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t get32(const unsigned char* at)
{
    return get16(at) | static_cast<uint32_t>(get16(at + 2)) << 16;
}

inline uint64_t get64(const unsigned char* at)
{
    return get32(at) | static_cast<uint64_t>(get32(at + 4)) << 32;
}

// Record signatures.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

// General purpose flags.
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
constexpr uint16_t kFlagStrongEncryption = 1u << 6;
constexpr uint16_t kFlagUtf8 = 1u << 11;

// Compression methods the engine unpacks; kMethodAes marks WinZip AES (the real method is in its extra record).
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kMethodAes = 99;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;

} // namespace kestrun::archive
