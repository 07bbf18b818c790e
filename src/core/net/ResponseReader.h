// Reading an HTTP/1.1 response from a connection: lines under a length limit, the head, the body framing
#pragma once

#include "core/net/OutputStream.h"
#include "core/net/Socket.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::net {

// Buffered reading from a connection.
class InputBuffer
{
public:
    static constexpr std::size_t maxLineLength = 16384;
    static constexpr std::size_t maxReadSize = 32768;

    explicit InputBuffer(Connection& connection);

    // One line without its line end (LF or CR LF). Raises EIdReadLnMaxLineLengthExceeded when the line holds
    // more than maxLineLength characters, EIdConnClosedGracefully when the connection closes before its end.
    std::string readLine();
    // At most size (1..maxReadSize) bytes: buffered ones first, else what one receive brings; empty when the
    // peer closed the connection. The view is valid until the next call.
    std::string_view readSome(std::size_t size);

private:
    bool fill();

    Connection& m_connection;
    std::array<char, maxReadSize> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// What the client keeps of a response head.
struct ResponseHead
{
    std::string statusLine;
    int code = -1;
    std::optional<std::int64_t> contentLength; // absent when missing, negative or not a number
    bool chunked = false;
    bool hasLocation = false;
    bool connectionClose = false;
    // The values of the headers a resumed download or a fetch of byte ranges needs, trimmed; empty when absent (the
    // first one counts).
    std::string eTag;
    std::string lastModified;
    std::string date; // when the answer was made, which tells whether lastModified is a strong validator
    std::string contentRange;
    std::string retryAfter;
    std::string contentType;
    std::string proxyAuthenticate; // the values of every "Proxy-Authenticate" header, joined by ", "
    std::string wwwAuthenticate;   // the same for "WWW-Authenticate"
};

// The byte range of a "Content-Range" value "bytes first-last/complete" (complete may be "*").
struct ContentRange
{
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> complete; // absent for "*"
};

// The range of a "Content-Range" value; nothing when it is not a satisfied byte range with first <= last and, when
// the complete length is known, last below it.
std::optional<ContentRange> parseContentRange(std::string_view value);

// The version of the file an answer names, for "If-Range" (RFC 9110): its entity tag when that is strong; without
// an entity tag, its modification date when that is strong, the answer made a second or more after it (a file
// changed again within that second would keep the date). Empty when the answer names no strong version: a weak tag
// or date may stand for other bytes of the same length, so such a file is never continued.
std::string validatorOf(const ResponseHead& head);

// The number in the second word of a status line; -1 when it has none.
int statusCode(std::string_view statusLine);

// Bounds of the head of one answer, interim responses included, so that no server makes the client hold or read
// without end what precedes the body.
struct HeadLimits
{
    static constexpr std::size_t maxBytes = 131072; // lines and their line ends
    static constexpr std::size_t maxLines = 500;    // status lines and header lines
    static constexpr int maxInterim = 10;           // "100" responses skipped; the next one is the answer
};

// Reads status line and headers, skipping responses with code 100 up to HeadLimits::maxInterim of them (a further
// one is the answer). Each "Set-Cookie" value goes to onSetCookie as it is read; other headers are not kept. A head
// over HeadLimits::maxBytes or maxLines raises EIdReadLnMaxLineLengthExceeded as soon as it passes the bound.
ResponseHead readResponseHead(InputBuffer& input, const std::function<void(std::string_view)>& onSetCookie);

// False for the codes whose responses carry no body (1xx, 204, 304).
bool hasBody(int code);

// Progress of one body read.
class WorkObserver
{
public:
    virtual ~WorkObserver() = default;
    virtual void workBegin(std::int32_t workCountMax) = 0;
    virtual void work(std::int32_t workCount) = 0;
    virtual void workEnd() = 0;
};

// Reads the body as the head frames it and writes it piece by piece to out. A body cut short by a clean
// close raises EIdConnClosedGracefully, a malformed chunk size EIdException; out keeps what arrived.
void readBody(InputBuffer& input, const ResponseHead& head, OutputStream& out, WorkObserver& observer);

} // namespace kestrun::net
