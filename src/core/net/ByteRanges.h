// Byte spans of a file: joined across small gaps, kept as a set of what arrived, and written as "Range" values
// within the bounds servers accept
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace kestrun::net {

// The bytes [offset, offset + length) of a file.
struct ByteSpan
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    std::uint64_t end() const
    {
        return offset + length;
    }
    bool operator==(const ByteSpan&) const = default;
};

// spans sorted by offset, without empty ones, every two that overlap or lie at most gap bytes apart joined into one
// that holds the bytes between them too. The spans must not reach past 2^64 - 1.
std::vector<ByteSpan> mergeSpans(std::vector<ByteSpan> spans, std::uint64_t gap = 0);

// The bounds of one request's "Range" header: common servers refuse or ignore more ranges or a longer line.
struct RangeLimits
{
    std::size_t maxRanges = 100;
    std::size_t maxHeaderBytes = 4096; // of the value, "bytes=" included
};

// A "Range" value "bytes=a-b,c-d" for the first of spans (sorted, disjoint, none empty), as many as limits allow and
// always at least one; count is how many it names. Nothing (count 0) for no spans.
struct RangeHeader
{
    std::string value;
    std::size_t count = 0;
};
RangeHeader rangeHeader(std::span<const ByteSpan> spans, const RangeLimits& limits);

// The "Range" value for the last count bytes of a file: "bytes=-count".
std::string suffixRangeHeader(std::uint64_t count);

// The index of the span of spans (sorted, disjoint) that holds byte at; spans.size() when none does.
std::size_t spanHolding(std::span<const ByteSpan> spans, std::uint64_t at);

// A set of bytes of a file, kept as disjoint spans: what arrived so far.
class ByteCoverage
{
public:
    // Adds the bytes of span, joining it with the spans it overlaps or touches.
    void add(ByteSpan span);
    // True when some byte of span is in the set.
    bool overlaps(ByteSpan span) const;
    // The count of bytes in the set.
    std::uint64_t size() const;
    // The count of disjoint spans the set is kept as.
    std::size_t pieces() const
    {
        return m_ends.size();
    }
    // The bytes of wanted (sorted, disjoint) that are not in the set, as sorted disjoint spans.
    std::vector<ByteSpan> missingFrom(std::span<const ByteSpan> wanted) const;

private:
    std::map<std::uint64_t, std::uint64_t> m_ends; // a span's offset -> its end
    std::uint64_t m_size = 0;
};

} // namespace kestrun::net
