// The folded CRC-32 gives the bit-by-bit one for every length around its 16- and 64-byte steps, also piece by piece
#include "core/archive/Crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using kestrun::archive::continueCrc32;

TEST(Crc32, AsBitByBitForEveryLengthAndSplit)
{
    std::mt19937 random(5);
    std::vector<unsigned char> data(70000);
    for (unsigned char& byte : data)
        byte = static_cast<unsigned char>(random());
    const auto bitwiseCrc = [&](std::size_t from, std::size_t size) { // bit by bit, as the format defines it
        uint32_t crc = ~0u;
        for (std::size_t i = from; i < from + size; ++i) {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? crc >> 1 ^ 0xedb88320u : crc >> 1;
        }
        return ~crc;
    };
    for (const std::size_t size : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 200, 4096, 65536 + 7, 70000})
        for (const std::size_t from : {0, 3}) {
            if (from + size > data.size())
                continue;
            EXPECT_EQ(continueCrc32(0, data.data() + from, size), bitwiseCrc(from, size)) << size << " at " << from;
            // continued from a CRC already under way, as a decoder does piece by piece
            const std::size_t half = size / 3;
            const uint32_t first = continueCrc32(0, data.data() + from, half);
            EXPECT_EQ(continueCrc32(first, data.data() + from + half, size - half), bitwiseCrc(from, size)) << size;
        }
    EXPECT_EQ(continueCrc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xcbf43926u);
}
