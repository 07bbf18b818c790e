// Helpers shared by the tests of byte spans: a file whose bytes tell their place, a recorder of the bytes a fetch
// hands on
#pragma once

#include "core/net/ByteRanges.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kestrun::test {

// size bytes in which every byte differs from its neighbours, so that a byte in a wrong place shows.
inline std::string patternedFile(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 241) & 0xFF);
    return bytes;
}

// The count of bytes in spans, each byte once.
inline std::uint64_t spanBytes(const std::vector<net::ByteSpan>& spans)
{
    std::uint64_t total = 0;
    for (const net::ByteSpan& span : net::mergeSpans(spans))
        total += span.length;
    return total;
}

// The bytes a fetch or reader handed on, each in its place and checked to arrive once, and the offsets of the pieces in
// the order they came.
struct SpanRecorder
{
    std::string bytes;
    std::vector<bool> arrived;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> order;

    std::function<void(std::uint64_t, const char*, std::size_t)> sink()
    {
        return [this](std::uint64_t offset, const char* data, std::size_t size) {
            order.push_back(offset);
            if (bytes.size() < offset + size) {
                bytes.resize(offset + size);
                arrived.resize(offset + size);
            }
            bytes.replace(offset, size, data, size);
            for (std::size_t i = 0; i < size; ++i) {
                EXPECT_FALSE(arrived[offset + i]) << "byte " << offset + i << " twice";
                arrived[offset + i] = true;
            }
            count += size;
        };
    }
    // True when exactly the bytes of spans arrived, each as file holds it.
    bool holdsExactly(const std::string& file, const std::vector<net::ByteSpan>& spans) const
    {
        for (const net::ByteSpan& span : net::mergeSpans(spans)) {
            if (bytes.size() < span.end() ||
                bytes.compare(span.offset, span.length, file, span.offset, span.length) != 0)
                return false;
        }
        return spanBytes(spans) == count;
    }
};

} // namespace kestrun::test
