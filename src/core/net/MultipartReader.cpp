// Reading a "multipart/byteranges" body as it arrives
#include "core/net/MultipartReader.h"

#include "core/net/AsciiText.h"

#include <algorithm>
#include <utility>

namespace kestrun::net {

namespace {

// feed() runs a state machine over pieces that may be cut anywhere: the state picks one read
// function, which takes some bytes, may change the state and returns how many to drop. Control
// goes from a delimiter through the head's lines to the data and back to the next delimiter, until
// "--" after a delimiter closes the body. m_matched counts progress in several states, so each
// hands it on as 0. The range that headLine() stores becomes the sink's offset and the count of
// bytes left in startPart().
constexpr std::size_t maxBoundaryLength = 70;

// The characters a boundary may hold; a blank only inside it.
bool isBoundaryCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

bool isBoundary(std::string_view text)
{
    return !text.empty() && text.size() <= maxBoundaryLength && text.back() != ' ' &&
           std::all_of(text.begin(), text.end(), isBoundaryCharacter);
}

std::string rangeText(const ContentRange& range)
{
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

} // namespace

std::optional<std::string> byterangesBoundary(std::string_view contentType)
{
    // Without a semicolon this is npos, so substr() takes the whole value as the type and the loop
    // below never runs.
    auto semicolon = contentType.find(';');
    if (!equalsNoCase(trimBlanks(contentType.substr(0, semicolon)), "multipart/byteranges"))
        return std::nullopt;
    std::optional<std::string> boundary;
    while (semicolon != std::string_view::npos) {
        contentType.remove_prefix(semicolon + 1);
        semicolon = contentType.find(';');
        const std::string_view parameter = contentType.substr(0, semicolon);
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !equalsNoCase(trimBlanks(parameter.substr(0, equals)), "boundary"))
            continue;
        std::string_view value = trimBlanks(parameter.substr(equals + 1));
        // The quotes go before the check because '"' is no boundary character: a value with only
        // one of them is refused.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (boundary || !isBoundary(value))
            return std::nullopt;
        boundary = std::string(value);
    }
    return boundary;
}

void checkPartRange(const ContentRange& range, std::span<const ByteSpan> asked, std::uint64_t total)
{
    if (!range.complete)
        throw MultipartError("the range " + rangeText(range) + " names no length of the file");
    if (static_cast<std::uint64_t>(*range.complete) != total)
        throw OtherFileVersion("the range " + rangeText(range) + " is of a file of " + std::to_string(*range.complete) +
                               " bytes, not " + std::to_string(total));
    // An index equal to asked.size() means that no span holds the offset. With 0-9 and 20-29
    // asked, 5-25 passes, since only its two ends are looked up, while 5-15 is refused.
    if (spanHolding(asked, static_cast<std::uint64_t>(range.first)) == asked.size() ||
        spanHolding(asked, static_cast<std::uint64_t>(range.last)) == asked.size())
        throw MultipartError("the range " + rangeText(range) + " was not asked for");
}

// The delimiter starts with CR LF, so the line end after a part's data is matched as part of the
// next delimiter and never reaches the sink.
MultipartReader::MultipartReader(std::string_view boundary, std::vector<ByteSpan> asked, std::uint64_t total, Sink sink)
    : m_delimiter("\r\n--" + std::string(boundary)), m_asked(std::move(asked)), m_total(total), m_sink(std::move(sink))
{
}

void MultipartReader::feed(const char* data, std::size_t size)
{
    std::string_view bytes(data, size);
    // Looked at once, on the first byte that arrives; an empty first piece must not use it up. A
    // body that opens with "--" starts at index 2 of the delimiter, past its CR LF.
    if (!m_started && !bytes.empty()) {
        m_started = true;
        // the CR LF that opens the first delimiter may be left out
        if (bytes.front() == '-')
            m_matched = 2;
    }
    while (!bytes.empty()) {
        std::size_t taken = 0;
        switch (m_state) {
        case State::Delimiter:
            taken = readDelimiter(bytes);
            break;
        case State::AfterDelimiter:
            taken = readAfterDelimiter(bytes);
            break;
        case State::Head:
            taken = readHead(bytes);
            break;
        case State::Data:
            taken = readData(bytes);
            break;
        case State::AfterClose:
            taken = readAfterClose(bytes);
            break;
        case State::Done:
            throw MultipartError("bytes follow the end of the body");
        }
        bytes.remove_prefix(taken);
    }
}

bool MultipartReader::complete() const
{
    // After "--" a lone CR leaves m_matched at 1: the body then counts as unfinished until the LF
    // arrives.
    return m_state == State::Done || (m_state == State::AfterClose && m_matched == 0);
}

std::size_t MultipartReader::readDelimiter(std::string_view bytes)
{
    // m_matched carries the match over from piece to piece. With boundary "abc" the delimiter has
    // 7 characters: "\r\n--a" leaves it at 5, and a next piece "bc\r" gives up 2 bytes and leaves
    // the CR to readAfterDelimiter(). A mismatch raises, so nothing ever has to be matched again.
    std::size_t taken = 0;
    for (; taken < bytes.size() && m_matched < m_delimiter.size(); ++taken, ++m_matched) {
        if (bytes[taken] != m_delimiter[m_matched])
            throw MultipartError("the boundary is missing where a part begins");
    }
    if (m_matched == m_delimiter.size()) {
        m_state = State::AfterDelimiter;
        m_matched = 0;
    }
    return taken;
}

std::size_t MultipartReader::readAfterDelimiter(std::string_view bytes)
{
    const char c = bytes.front();
    // The first byte is kept in m_first because the second may come with the next feed(); the two
    // must belong together, so "\r-" is refused.
    if (m_matched == 0 && (c == '\r' || c == '-')) {
        m_first = c;
        m_matched = 1;
    } else if (m_matched == 1 && m_first == '\r' && c == '\n') {
        m_state = State::Head;
        m_matched = 0;
    } else if (m_matched == 1 && m_first == '-' && c == '-') {
        m_state = State::AfterClose;
        m_matched = 0;
    } else {
        throw MultipartError("a boundary is followed by neither CR LF nor \"--\"");
    }
    return 1;
}

std::size_t MultipartReader::readHead(std::string_view bytes)
{
    const auto newline = bytes.find('\n');
    // npos is the largest std::size_t, so without an LF the whole piece is taken and the line goes
    // on in the next one. The length is checked before appending, which bounds m_line even when no
    // LF ever comes.
    const std::size_t taken = std::min(newline, bytes.size());
    // the limit leaves room for the CR before the LF
    if (m_line.size() + taken > maxLineLength + 1)
        throw MultipartError("a line of a part's head is too long");
    m_line.append(bytes.substr(0, taken));
    if (newline == std::string_view::npos)
        return taken;
    if (m_line.empty() || m_line.back() != '\r')
        throw MultipartError("a line of a part's head does not end with CR LF");
    m_line.pop_back();
    if (m_line.empty()) {
        startPart();
    } else {
        // The empty line that ends the head is not counted: 16 header lines pass, the 17th raises.
        if (++m_headLines > maxHeadLines)
            throw MultipartError("a part's head has too many lines");
        headLine(m_line);
    }
    m_line.clear();
    return taken + 1;
}

void MultipartReader::headLine(std::string_view line)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        throw MultipartError("a line of a part's head is no header");
    // Other headers are skipped, but they too need a colon.
    if (!equalsNoCase(trimBlanks(line.substr(0, colon)), "Content-Range"))
        return;
    if (m_range)
        throw MultipartError("a part has two Content-Range headers");
    m_range = parseContentRange(line.substr(colon + 1));
    if (!m_range)
        throw MultipartError("a part's Content-Range is no byte range");
}

// Every check comes before the state turns to Data, so no byte of a refused part reaches the sink.
void MultipartReader::startPart()
{
    if (!m_range)
        throw MultipartError("a part has no Content-Range");
    checkPartRange(*m_range, m_asked, m_total);
    const auto first = static_cast<std::uint64_t>(m_range->first);
    // Both ends are inclusive: 100-199 gives offset 100 and length 100.
    const ByteSpan span{first, static_cast<std::uint64_t>(m_range->last) - first + 1};
    if (m_parts.overlaps(span))
        throw MultipartError("the range " + rangeText(*m_range) + " overlaps an earlier part");
    m_parts.add(span);
    if (m_parts.pieces() > m_asked.size())
        throw SlicedTooFinely("the parts leave more separate pieces than the " + std::to_string(m_asked.size()) +
                             " ranges asked for");
    m_next = span.offset;
    m_left = span.length;
    // The next part's head must start without a range and with a line count of 0, or its
    // Content-Range would count as a second one.
    m_range.reset();
    m_headLines = 0;
    m_state = State::Data;
}

std::size_t MultipartReader::readData(std::string_view bytes)
{
    // Compared as 64-bit values, so a large m_left is not cut before the comparison. With 100
    // bytes left and 150 given, the sink gets 100 and feed() passes the other 50 to
    // readDelimiter().
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_left));
    m_sink(m_next, bytes.data(), taken);
    m_next += taken;
    m_left -= taken;
    if (m_left == 0)
        m_state = State::Delimiter;
    return taken;
}

std::size_t MultipartReader::readAfterClose(std::string_view bytes)
{
    const char c = bytes.front();
    if (m_matched == 0 && c == '\r') {
        m_matched = 1;
    } else if (m_matched == 1 && c == '\n') {
        m_state = State::Done;
        m_matched = 0;
    } else {
        throw MultipartError("bytes follow the end of the body");
    }
    return 1;
}

} // namespace kestrun::net
