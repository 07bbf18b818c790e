// The CRC-32 of zip entries (zlib's), by carry-less multiplication where the processor has it
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrun::archive {

// crc (0 to start) continued over the size bytes at data.
uint32_t continueCrc32(uint32_t crc, const unsigned char* data, std::size_t size);

} // namespace kestrun::archive
