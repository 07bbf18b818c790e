// Byte spans of a file: joined, kept as a set, written as "Range" values
#include "core/net/ByteRanges.h"

#include <algorithm>
#include <iterator>

namespace kestrun::net {

// Joins byte spans, writes them as Range values and keeps a set of the bytes added so far. Spans
// exclude their end while Range values name the last byte, hence the subtraction of one when
// writing. mergeSpans() gives the sorted, disjoint order that rangeHeader() and spanHolding() rely
// on. ByteCoverage keeps its map in the same order with no two spans touching, so a query needs
// only the span before a position and those after it.
std::vector<ByteSpan> mergeSpans(std::vector<ByteSpan> spans, std::uint64_t gap)
{
    std::erase_if(spans, [](const ByteSpan& span) { return span.length == 0; });
    std::sort(spans.begin(), spans.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
    std::vector<ByteSpan> merged;
    // With a gap of 10, the spans 0 to 100 and 105 to 200 become one of 200 bytes, while one
    // starting at 111 would stay apart from the first.
    for (const ByteSpan& span : spans) {
        // written as a difference, so that a large gap cannot overflow
        if (!merged.empty() && (span.offset <= merged.back().end() || span.offset - merged.back().end() <= gap)) {
            ByteSpan& last = merged.back();
            // The greater end is kept, since a span may lie wholly inside the last one: 20 to 30
            // must not shorten 0 to 100.
            last.length = std::max(last.end(), span.end()) - last.offset;
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

RangeHeader rangeHeader(std::span<const ByteSpan> spans, const RangeLimits& limits)
{
    RangeHeader header;
    if (spans.empty())
        return header;
    header.value = "bytes=";
    for (const ByteSpan& span : spans) {
        const std::string range =
            (header.count == 0 ? "" : ",") + std::to_string(span.offset) + "-" + std::to_string(span.end() - 1);
        // The first span is written whatever the limits. Stopping here instead of skipping makes
        // count describe a leading run of spans.
        if (header.count > 0 &&
            (header.count >= limits.maxRanges || header.value.size() + range.size() > limits.maxHeaderBytes))
            break;
        header.value += range;
        ++header.count;
    }
    return header;
}

std::string suffixRangeHeader(std::uint64_t count)
{
    return "bytes=-" + std::to_string(count);
}

std::size_t spanHolding(std::span<const ByteSpan> spans, std::uint64_t at)
{
    // Only the span before the first one that starts after at can hold it. With 0 to 10 and 20 to
    // 30, byte 15 finds the first span, which ends too early, so 2 is returned.
    const auto after = std::upper_bound(spans.begin(), spans.end(), at,
                                        [](std::uint64_t x, const ByteSpan& s) { return x < s.offset; });
    if (after == spans.begin() || std::prev(after)->end() <= at)
        return spans.size();
    return static_cast<std::size_t>(std::distance(spans.begin(), after) - 1);
}

void ByteCoverage::add(ByteSpan span)
{
    if (span.length == 0)
        return;
    std::uint64_t first = span.offset;
    std::uint64_t end = span.end();
    auto at = m_ends.upper_bound(first);
    if (at != m_ends.begin() && std::prev(at)->second >= first)
        --at;
    // Each absorbed span leaves m_size and the union is added once at the end, so shared bytes are
    // not counted twice. Adding 10 to 20 to a set of 0 to 10 and 20 to 30 leaves one span, 0 to
    // 30, and a size of 30.
    while (at != m_ends.end() && at->first <= end) {
        first = std::min(first, at->first);
        end = std::max(end, at->second);
        m_size -= at->second - at->first;
        at = m_ends.erase(at);
    }
    m_ends.emplace(first, end);
    m_size += end - first;
}

bool ByteCoverage::overlaps(ByteSpan span) const
{
    if (span.length == 0)
        return false;
    // A span that ends exactly at the offset only touches, which is not an overlap, unlike in
    // add().
    const auto after = m_ends.upper_bound(span.offset);
    if (after != m_ends.begin() && std::prev(after)->second > span.offset)
        return true;
    return after != m_ends.end() && after->first < span.end();
}

std::uint64_t ByteCoverage::size() const
{
    return m_size;
}

std::vector<ByteSpan> ByteCoverage::missingFrom(std::span<const ByteSpan> wanted) const
{
    std::vector<ByteSpan> missing;
    for (const ByteSpan& span : wanted) {
        // The cursor is the first wanted byte not yet settled. For 0 to 100 wanted and 20 to 30
        // present, the result is 20 bytes at 0 and 70 bytes at 30.
        std::uint64_t cursor = span.offset;
        auto at = m_ends.upper_bound(span.offset);
        if (at != m_ends.begin() && std::prev(at)->second > span.offset)
            --at;
        for (; at != m_ends.end() && at->first < span.end(); ++at) {
            if (at->first > cursor)
                missing.push_back({cursor, at->first - cursor});
            cursor = std::max(cursor, at->second);
        }
        if (cursor < span.end())
            missing.push_back({cursor, span.end() - cursor});
    }
    return missing;
}

} // namespace kestrun::net
