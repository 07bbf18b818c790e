// Reading an HTTP/1.1 response from a connection
#include "core/net/ResponseReader.h"

#include "core/common/Exceptions.h"
#include "core/i18n/Translate.h"
#include "core/net/AsciiText.h"
#include "core/net/CookieJar.h"
#include "core/net/SocketError.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace kestrun::net {

namespace {

bool containsNoCase(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char x, char y) { return asciiLower(x) == asciiLower(y); }) != text.end();
}

// True when the comma-separated list holds token, in any letter case.
bool hasToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (equalsNoCase(trimBlanks(list.substr(0, comma)), token))
            return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// A decimal number with an optional sign that fits into Number; nothing for anything else.
template <typename Number> std::optional<Number> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > (std::numeric_limits<Number>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return static_cast<Number>(negative ? -value : value);
}

// The size of a chunk from its size line ("1A2B;extension"); nothing when the line holds no valid size.
std::optional<std::int64_t> parseChunkSize(std::string_view line)
{
    const std::string_view digits = trimBlanks(line.substr(0, line.find(';')));
    if (digits.empty() || digits.size() > 15)
        return std::nullopt;
    std::int64_t size = 0;
    for (const char c : digits) {
        const char l = asciiLower(c);
        if (l >= '0' && l <= '9')
            size = size * 16 + (l - '0');
        else if (l >= 'a' && l <= 'f')
            size = size * 16 + (l - 'a' + 10);
        else
            return std::nullopt;
    }
    return size;
}

// A line, or the head its lines make, passed its bound.
[[noreturn]] void raiseLineTooLong()
{
    throw EIdReadLnMaxLineLengthExceeded(Translate("Max line length exceeded."));
}

// Keeps the first value of each header a resumed download looks at.
void keepFirst(std::string_view name, std::string_view value, ResponseHead& head)
{
    static constexpr std::pair<std::string_view, std::string ResponseHead::*> kept[] = {
        {"ETag", &ResponseHead::eTag},
        {"Last-Modified", &ResponseHead::lastModified},
        {"Date", &ResponseHead::date},
        {"Content-Range", &ResponseHead::contentRange},
        {"Retry-After", &ResponseHead::retryAfter},
        {"Content-Type", &ResponseHead::contentType},
    };
    for (const auto& [header, member] : kept) {
        if (equalsNoCase(name, header) && (head.*member).empty())
            head.*member = std::string(value);
    }
}

void applyHeader(std::string_view line, ResponseHead& head, const std::function<void(std::string_view)>& onSetCookie)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalsNoCase(name, "Content-Length")) {
        if (!head.contentLength) {
            const auto length = parseDecimal<std::int64_t>(value);
            if (length && *length >= 0)
                head.contentLength = length;
        }
    } else if (equalsNoCase(name, "Transfer-Encoding")) {
        head.chunked = head.chunked || containsNoCase(value, "chunked");
    } else if (equalsNoCase(name, "Location")) {
        head.hasLocation = true;
    } else if (equalsNoCase(name, "Proxy-Authenticate") || equalsNoCase(name, "WWW-Authenticate")) {
        std::string& challenges = asciiLower(name.front()) == 'p' ? head.proxyAuthenticate : head.wwwAuthenticate;
        challenges += (challenges.empty() ? "" : ", ") + std::string(value);
    } else if (equalsNoCase(name, "Connection") || equalsNoCase(name, "Proxy-Connection")) {
        head.connectionClose = head.connectionClose || hasToken(value, "close");
    } else if (equalsNoCase(name, "Set-Cookie") && onSetCookie) {
        onSetCookie(value);
    } else {
        keepFirst(name, value, head);
    }
}

// Ends a body read with workEnd however it ends.
class WorkScope
{
public:
    WorkScope(WorkObserver& observer, std::int32_t max) : m_observer(observer)
    {
        m_observer.workBegin(max);
    }
    ~WorkScope()
    {
        m_observer.workEnd();
    }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    WorkObserver& m_observer;
};

// Reads exactly length bytes into out, which is first extended to hold them and cut back to what arrived
// when fewer came. A clean close before the end raises EIdConnClosedGracefully.
void readExactly(InputBuffer& input, std::int64_t length, OutputStream& out, WorkObserver& observer)
{
    const WorkScope scope(observer, static_cast<std::int32_t>(length));
    const std::uint64_t start = out.position();
    const std::uint64_t end = start + static_cast<std::uint64_t>(length);
    const bool extended = end >= start && out.setSize(end);
    std::int64_t count = 0;
    try {
        while (count < length) {
            const auto wanted = static_cast<std::uint64_t>(length - count);
            const std::string_view piece =
                input.readSome(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, InputBuffer::maxReadSize)));
            if (piece.empty())
                throw connClosedGracefully();
            out.write(piece.data(), piece.size());
            count += static_cast<std::int64_t>(piece.size());
            observer.work(static_cast<std::int32_t>(count));
        }
    } catch (...) {
        if (extended)
            out.setSize(out.position());
        throw;
    }
}

void readUntilClose(InputBuffer& input, OutputStream& out, WorkObserver& observer)
{
    const WorkScope scope(observer, 0);
    std::int64_t count = 0;
    for (;;) {
        const std::string_view piece = input.readSome(InputBuffer::maxReadSize);
        if (piece.empty())
            return;
        out.write(piece.data(), piece.size());
        count += static_cast<std::int64_t>(piece.size());
        observer.work(static_cast<std::int32_t>(count));
    }
}

void readChunked(InputBuffer& input, OutputStream& out, WorkObserver& observer)
{
    for (;;) {
        const auto size = parseChunkSize(input.readLine());
        if (!size)
            throw EIdException(Translate("Invalid chunk size."));
        if (*size == 0)
            break;
        readExactly(input, *size, out, observer);
        input.readLine(); // the line end after the chunk's data
    }
    while (!input.readLine().empty()) {
        // trailer fields are read and dropped
    }
}

} // namespace

InputBuffer::InputBuffer(Connection& connection) : m_connection(connection)
{
}

bool InputBuffer::fill()
{
    m_begin = 0;
    m_end = m_connection.receive(m_buffer.data(), m_buffer.size());
    return m_end > 0;
}

std::string InputBuffer::readLine()
{
    std::string line;
    for (;;) {
        if (m_begin == m_end && !fill())
            throw connClosedGracefully();
        const char* begin = m_buffer.data() + m_begin;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', m_end - m_begin));
        const std::size_t taken = newline ? static_cast<std::size_t>(newline - begin) : m_end - m_begin;
        // one character more than the limit may be a CR before the LF, which is not part of the line
        if (line.size() + taken > maxLineLength + 1)
            raiseLineTooLong();
        line.append(begin, taken);
        m_begin += taken;
        if (newline) {
            ++m_begin;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > maxLineLength)
                raiseLineTooLong();
            return line;
        }
    }
}

std::string_view InputBuffer::readSome(std::size_t size)
{
    if (m_begin == m_end) {
        m_begin = 0;
        m_end = m_connection.receive(m_buffer.data(), std::min(size, m_buffer.size()));
        if (m_end == 0)
            return {};
    }
    const std::size_t taken = std::min(size, m_end - m_begin);
    const std::string_view piece(m_buffer.data() + m_begin, taken);
    m_begin += taken;
    return piece;
}

int statusCode(std::string_view statusLine)
{
    const auto blank = statusLine.find(' ');
    if (blank == std::string_view::npos)
        return -1;
    const std::string_view rest = trimBlanks(statusLine.substr(blank + 1));
    return parseDecimal<std::int32_t>(rest.substr(0, rest.find(' '))).value_or(-1);
}

ResponseHead readResponseHead(InputBuffer& input, const std::function<void(std::string_view)>& onSetCookie)
{
    std::size_t bytes = 0;
    std::size_t lines = 0;
    // a line over the limit is refused by readLine itself: the head passes its bound by one line at most
    const auto nextLine = [&] {
        std::string line = input.readLine();
        bytes += line.size() + 2;
        if (++lines > HeadLimits::maxLines || bytes > HeadLimits::maxBytes)
            raiseLineTooLong();
        return line;
    };
    for (int interim = 0;; ++interim) {
        ResponseHead head;
        head.statusLine = nextLine();
        head.code = statusCode(head.statusLine);
        for (std::string line = nextLine(); !line.empty(); line = nextLine())
            applyHeader(line, head, onSetCookie);
        if (head.code != 100 || interim == HeadLimits::maxInterim)
            return head;
    }
}

std::optional<ContentRange> parseContentRange(std::string_view value)
{
    value = trimBlanks(value);
    if (value.size() < 6 || !equalsNoCase(value.substr(0, 6), "bytes "))
        return std::nullopt;
    value = trimBlanks(value.substr(6));
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    const auto isDigits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view first = value.substr(0, dash);
    const std::string_view last = value.substr(dash + 1, slash - dash - 1);
    const std::string_view complete = value.substr(slash + 1);
    if (!isDigits(first) || !isDigits(last) || (complete != "*" && !isDigits(complete)))
        return std::nullopt;
    ContentRange range;
    const auto firstNumber = parseDecimal<std::int64_t>(first);
    const auto lastNumber = parseDecimal<std::int64_t>(last);
    if (!firstNumber || !lastNumber || *firstNumber > *lastNumber)
        return std::nullopt;
    range.first = *firstNumber;
    range.last = *lastNumber;
    if (complete != "*") {
        range.complete = parseDecimal<std::int64_t>(complete);
        if (!range.complete || *range.complete <= range.last)
            return std::nullopt;
    }
    return range;
}

std::string validatorOf(const ResponseHead& head)
{
    if (!head.eTag.empty())
        return head.eTag.starts_with("W/") ? std::string() : head.eTag;
    const auto modified = parseCookieDate(head.lastModified);
    const auto made = parseCookieDate(head.date);
    return modified && made && *made - *modified >= std::chrono::seconds(1) ? head.lastModified : std::string();
}

bool hasBody(int code)
{
    return !(code >= 100 && code < 200) && code != 204 && code != 304;
}

void readBody(InputBuffer& input, const ResponseHead& head, OutputStream& out, WorkObserver& observer)
{
    if (head.chunked)
        readChunked(input, out, observer);
    else if (!head.contentLength)
        readUntilClose(input, out, observer);
    else if (*head.contentLength > 0)
        readExactly(input, *head.contentLength, out, observer);
}

} // namespace kestrun::net
