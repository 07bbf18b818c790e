// Reading a "multipart/byteranges" body as it arrives: each part's bytes handed on with their place in the file,
// no part ever kept whole
#pragma once

#include "core/net/ByteRanges.h"
#include "core/net/ResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::net {

// A body of byte ranges that breaks the rules; the text says how, for the log.
class MultipartError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An answer that names another length or version of the file than the one expected.
class OtherFileVersion : public MultipartError
{
public:
    using MultipartError::MultipartError;
};

// A body whose parts leave more separate pieces than there are asked ranges: sound, perhaps, but sliced finer than
// the reader keeps track of; the same spans asked one at a time come without parts.
class SlicedTooFinely : public MultipartError
{
public:
    using MultipartError::MultipartError;
};

// The boundary of a Content-Type value "multipart/byteranges; boundary=..." (quoted or not); nothing for another type,
// or for a boundary missing, given twice or not 1 to 70 of the characters a boundary may hold.
std::optional<std::string> byterangesBoundary(std::string_view contentType);

// Raises OtherFileVersion when range names a file length other than total, MultipartError when it does not start and
// end inside spans of asked (sorted, disjoint). A range that joins asked spans across the bytes between them fits.
void checkPartRange(const ContentRange& range, std::span<const ByteSpan> asked, std::uint64_t total);

// Takes a multipart/byteranges body in pieces of any size. The body is: an optional CR LF, then parts, each opened by
// "--boundary" CR LF and a head of CR LF lines (at most maxHeadLines of at most maxLineLength characters) that holds
// exactly one Content-Range, which checkPartRange accepts and which overlaps no earlier part; then exactly that range's
// bytes and CR LF; then "--boundary--" and at most a CR LF. Each part's bytes go to the sink as they come, with their
// offset in the file. The parts, in any order, may leave no more separate pieces than there are asked spans: a server
// that slices its answer finer with holes between the slices is refused, so that what is kept of the parts (here and
// by whoever follows the bytes) grows with the ranges asked, never with the parts sent.
class MultipartReader
{
public:
    using Sink = std::function<void(std::uint64_t offset, const char* data, std::size_t size)>;
    static constexpr std::size_t maxHeadLines = 16;
    static constexpr std::size_t maxLineLength = 1024;

    MultipartReader(std::string_view boundary, std::vector<ByteSpan> asked, std::uint64_t total, Sink sink);

    // The next bytes of the body. Raises MultipartError (or OtherFileVersion) when they break the rules, and what the
    // sink raises; the reader is unusable after either.
    void feed(const char* data, std::size_t size);
    // True once the body's close delimiter (and the CR LF after it, when one began) has arrived.
    bool complete() const;

private:
    enum class State { Delimiter, AfterDelimiter, Head, Data, AfterClose, Done };

    std::size_t readDelimiter(std::string_view bytes);
    std::size_t readAfterDelimiter(std::string_view bytes);
    std::size_t readHead(std::string_view bytes);
    std::size_t readData(std::string_view bytes);
    std::size_t readAfterClose(std::string_view bytes);
    void headLine(std::string_view line);
    void startPart();

    std::string m_delimiter; // CR LF "--" boundary
    std::vector<ByteSpan> m_asked;
    std::uint64_t m_total;
    Sink m_sink;
    State m_state = State::Delimiter;
    bool m_started = false;    // a byte of the body arrived
    std::size_t m_matched = 0; // of the delimiter or of the two bytes after it
    char m_first = 0;          // the first byte after the delimiter
    std::string m_line;
    std::size_t m_headLines = 0;
    std::optional<ContentRange> m_range;
    ByteCoverage m_parts;
    std::uint64_t m_next = 0; // the file offset of the part's next byte
    std::uint64_t m_left = 0; // of the part's bytes
};

} // namespace kestrun::net
