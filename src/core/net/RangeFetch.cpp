// Fetching chosen byte spans of one file with "Range" requests, and the end of a file with a suffix range
#include "core/net/RangeFetch.h"

#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/net/MultipartReader.h"
#include "core/net/RangeHeaders.h"
#include "core/net/ResponseReader.h"
#include "core/net/RetryWait.h"
#include "core/net/SocketError.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kestrun::net {

namespace {

using Clock = std::chrono::steady_clock;

// Raised from the head of a whole-file answer to a request of several ranges, which is then left unread, and from a
// multipart body sliced too finely, left where it stands: the spans still missing are then asked one a request.
struct OneRangeARequest
{
    std::string why;
};

std::string httpError(const ResponseHead& head)
{
    return Translate("HTTP Error:") + formatCodeText(head.code, head.statusLine);
}

std::string fileNameOf(const std::string& address)
{
    return address.substr(address.rfind('/') + 1);
}

// Runs tryOnce(try number) until it returns. A try that a network fault ends is tried again under http.Retry, after a
// pause; a try counts as one that went further when kept() (the bytes of length that the transfer holds) grew. The log
// lines start with logName ("Ranges main.zip").
template <typename Try, typename Kept>
void withRetries(TIdHTTP& http, const std::string& logName, const std::string& fileName, std::uint64_t length,
                 Try tryOnce, Kept kept)
{
    const Clock::time_point start = Clock::now();
    RetrySchedule schedule(http.Retry);
    std::uint64_t best = kept();
    for (int tries = 1;; ++tries) {
        try {
            tryOnce(tries);
            return;
        } catch (const Exception& error) {
            const std::uint64_t now = kept();
            const auto wait = isNetworkFault(error) ? schedule.next(now > best, retryAfterOf(http, error))
                                                    : std::optional<Milliseconds>();
            best = std::max(best, now);
            log::write(logName + ": try " + std::to_string(tries) + " failed with " + std::to_string(now) + " of " +
                       std::to_string(length) + " bytes: " + withLineFeeds(error.message()));
            if (!wait) {
                log::write(logName + ": given up after " + std::to_string(tries) + " tries, " +
                           log::seconds(Clock::now() - start));
                throw;
            }
            TRetryWait report;
            report.fileName = fileName;
            report.position = static_cast<std::int64_t>(now);
            report.length = static_cast<std::int64_t>(length);
            pauseBeforeRetry(http, logName, report, *wait, schedule);
        }
    }
}

// The spans of one fetchSpans call and what of them arrived.
class SpanFetch
{
public:
    SpanFetch(TIdHTTP& http, const SpanRequest& request, const SpanSink& sink)
        : m_http(http), m_request(request), m_sink(sink), m_logName("Ranges " + fileNameOf(request.address))
    {
        for (const ByteSpan& span : request.spans) {
            if (span.offset > request.total || span.length > request.total - span.offset)
                throw std::invalid_argument("a span reaches past the end of the file");
        }
        m_wanted = mergeSpans(request.spans);
        for (const ByteSpan& span : m_wanted)
            m_length += span.length;
        m_report.validator = request.validator;
    }

    SpanFetchReport run()
    {
        const Clock::time_point start = Clock::now();
        withRetries(
            m_http, m_logName, fileNameOf(m_request.address), m_length,
            [this](int tries) {
                while (requestOnce(tries)) {
                }
            },
            [this] { return m_delivered.size(); });
        log::write(m_logName + ": " + std::to_string(m_report.delivered) + " bytes of " +
                   std::to_string(m_wanted.size()) + " spans in " + std::to_string(m_report.requests) + " requests, " +
                   std::to_string(m_report.received) + " bytes received, " + log::seconds(Clock::now() - start));
        return m_report;
    }

    // The head of an accepted answer to a request of asked: what its body is, or why it is refused.
    void accept(const ResponseHead& head);
    // The next bytes of the body.
    void receive(const char* data, std::size_t size);
    // The body ended as its framing says; raises EIdConnClosedGracefully when it lacks bytes its head promised.
    void finish();
    // The bytes received so far of the current body.
    std::uint64_t position() const
    {
        return m_position;
    }

private:
    // One request for (some of) the bytes not yet handed on; false when none are left.
    bool requestOnce(int tries);
    // Hands on the bytes of [offset, offset + size) that the current request needs.
    void deliver(std::uint64_t offset, const char* data, std::size_t size);
    // Runs parse, raising what a broken body means to the client: EIdFileVersionChanged or EIdBadRangeAnswer.
    template <typename Parse> void parsing(Parse parse);

    TIdHTTP& m_http;
    const SpanRequest& m_request;
    const SpanSink& m_sink;
    std::string m_logName;
    std::vector<ByteSpan> m_wanted;
    std::uint64_t m_length = 0; // of m_wanted
    ByteCoverage m_delivered;
    SpanFetchReport m_report;
    // the current request
    std::vector<ByteSpan> m_asked;  // its ranges
    std::vector<ByteSpan> m_needed; // the bytes of them to hand on
    std::string m_error;            // "HTTP Error:..." of its answer
    std::optional<MultipartReader> m_parts;
    ByteSpan m_single;
    std::uint64_t m_position = 0;
};

// The body of an answer to a request of spans, handed to the fetch.
class SpanBody : public OutputStream
{
public:
    explicit SpanBody(SpanFetch& fetch) : m_fetch(fetch)
    {
    }
    void write(const char* data, std::size_t size) override
    {
        m_fetch.receive(data, size);
    }
    std::uint64_t position() const override
    {
        return m_fetch.position();
    }
    bool setSize(std::uint64_t) override
    {
        return false;
    }

private:
    SpanFetch& m_fetch;
};

bool SpanFetch::requestOnce(int tries)
{
    m_needed = m_delivered.missingFrom(m_wanted);
    if (m_needed.empty())
        return false;
    m_asked = mergeSpans(m_needed, m_request.gap);
    RangeLimits limits = m_request.limits;
    if (m_report.spanBySpan)
        limits.maxRanges = 1;
    const RangeHeader header = rangeHeader(m_asked, limits);
    m_asked.resize(header.count);
    std::uint64_t askedBytes = 0;
    for (const ByteSpan& span : m_asked)
        askedBytes += span.length;
    log::write(m_logName + ": try " + std::to_string(tries) + ", request " + std::to_string(m_report.requests + 1) +
               ": " + std::to_string(header.count) + " ranges, " + std::to_string(askedBytes) + " bytes" +
               (m_report.validator.empty() ? std::string() : " if " + m_report.validator));
    m_parts.reset();
    m_single = {};
    m_position = 0;
    const std::uint64_t before = m_delivered.size();
    ++m_report.requests;
    try {
        SpanBody body(*this);
        const RangeHeaders range(m_http, header.value, m_report.validator);
        m_http.Get(m_request.address, body, [this] { accept(m_http.Response()); });
    } catch (const OneRangeARequest& fallBack) {
        log::write(m_logName + ": " + fallBack.why + "; one range a request");
        m_report.spanBySpan = true;
        return true;
    } catch (const EIdHTTPProtocolException& error) {
        if (error.errorCode() == 416)
            throw EIdFileVersionChanged(httpError(m_http.Response()));
        throw;
    }
    finish();
    if (m_delivered.size() == before) {
        log::write(m_logName + ": the answer brings none of the bytes asked for");
        throw EIdBadRangeAnswer(m_error);
    }
    return true;
}

void SpanFetch::accept(const ResponseHead& head)
{
    m_error = httpError(head);
    const std::string validator = validatorOf(head);
    if (!m_report.validator.empty() && !validator.empty() && validator != m_report.validator) {
        log::write(m_logName + ": the file is now " + validator + ", not " + m_report.validator);
        throw EIdFileVersionChanged(m_error);
    }
    if (head.code == 200 && head.contentLength && static_cast<std::uint64_t>(*head.contentLength) != m_request.total) {
        log::write(m_logName + ": the file has " + std::to_string(*head.contentLength) + " bytes, not " +
                   std::to_string(m_request.total));
        throw EIdFileVersionChanged(m_error);
    }
    if (head.code != 200 && head.code != 206)
        throw EIdBadRangeAnswer(m_error);
    if (m_report.validator.empty())
        m_report.validator = validator;
    if (head.code == 200) {
        // the whole file is the one range asked for when that range is the whole file
        if (m_asked.size() == 1 && m_asked.front() == ByteSpan{0, m_request.total} && head.contentLength) {
            m_single = m_asked.front();
            return;
        }
        if (m_asked.size() > 1)
            throw OneRangeARequest{"the server answers several ranges with the whole file"};
        log::write(m_logName + ": the server answers a range with the whole file");
        throw EIdRangesNotServed(m_error);
    }
    if (const auto boundary = byterangesBoundary(head.contentType)) {
        m_parts.emplace(
            *boundary, m_asked, m_request.total,
            [this](std::uint64_t offset, const char* data, std::size_t size) { deliver(offset, data, size); });
        return;
    }
    const auto range = parseContentRange(head.contentRange);
    if (!range) {
        log::write(m_logName + ": a 206 answer without a byte range");
        throw EIdBadRangeAnswer(m_error);
    }
    parsing([&] { checkPartRange(*range, m_asked, m_request.total); });
    m_single = {static_cast<std::uint64_t>(range->first), static_cast<std::uint64_t>(range->last - range->first) + 1};
    if (head.contentLength && static_cast<std::uint64_t>(*head.contentLength) != m_single.length) {
        log::write(m_logName + ": Content-Length does not match Content-Range " + head.contentRange);
        throw EIdBadRangeAnswer(m_error);
    }
}

void SpanFetch::receive(const char* data, std::size_t size)
{
    m_position += size;
    m_report.received += size;
    if (m_parts) {
        parsing([&] { m_parts->feed(data, size); });
        return;
    }
    if (m_position > m_single.length) {
        log::write(m_logName + ": the answer holds more bytes than its range");
        throw EIdBadRangeAnswer(m_error);
    }
    deliver(m_single.offset + (m_position - size), data, size);
}

void SpanFetch::finish()
{
    if (m_parts ? !m_parts->complete() : m_position != m_single.length)
        throw connClosedGracefully();
}

void SpanFetch::deliver(std::uint64_t offset, const char* data, std::size_t size)
{
    const std::uint64_t end = offset + size;
    auto span = std::upper_bound(m_needed.begin(), m_needed.end(), offset,
                                 [](std::uint64_t at, const ByteSpan& s) { return at < s.end(); });
    for (; span != m_needed.end() && span->offset < end; ++span) {
        const std::uint64_t from = std::max(offset, span->offset);
        const std::uint64_t to = std::min(end, span->end());
        m_sink(from, data + (from - offset), static_cast<std::size_t>(to - from));
        m_delivered.add({from, to - from});
        m_report.delivered += to - from;
    }
}

template <typename Parse> void SpanFetch::parsing(Parse parse)
{
    try {
        parse();
    } catch (const SlicedTooFinely& error) {
        throw OneRangeARequest{error.what()};
    } catch (const OtherFileVersion& error) {
        log::write(m_logName + ": " + error.what());
        throw EIdFileVersionChanged(m_error);
    } catch (const MultipartError& error) {
        log::write(m_logName + ": " + error.what());
        throw EIdBadRangeAnswer(m_error);
    }
}

// A whole file answered to a suffix range, left unread: some servers (busybox httpd) send ranges only with both
// ends named, which its length now allows.
class SuffixNotServed : public EIdRangesNotServed
{
public:
    SuffixNotServed(const std::string& message, std::uint64_t total, std::string validator)
        : EIdRangesNotServed(message), total(total), validator(std::move(validator))
    {
    }
    std::uint64_t total;
    std::string validator;
};

// The body of an answer to a suffix range: the file's end, kept whole.
class TailBody : public OutputStream
{
public:
    explicit TailBody(std::uint64_t count) : m_count(count)
    {
    }

    void accept(const ResponseHead& head)
    {
        m_error = httpError(head);
        m_tail.validator = validatorOf(head);
        if (head.code == 200) {
            // a whole file no longer than the end asked for is that end
            if (!head.contentLength)
                throw EIdRangesNotServed(m_error);
            if (static_cast<std::uint64_t>(*head.contentLength) > m_count)
                throw SuffixNotServed(m_error, static_cast<std::uint64_t>(*head.contentLength), validatorOf(head));
            m_tail.total = static_cast<std::uint64_t>(*head.contentLength);
            m_expected = m_tail.total;
            return;
        }
        const auto range = head.code == 206 ? parseContentRange(head.contentRange) : std::nullopt;
        if (!range || !range->complete || range->last + 1 != *range->complete)
            throw EIdBadRangeAnswer(m_error);
        m_tail.total = static_cast<std::uint64_t>(*range->complete);
        m_expected = static_cast<std::uint64_t>(range->last - range->first) + 1;
        if (m_expected != std::min(m_count, m_tail.total) ||
            (head.contentLength && static_cast<std::uint64_t>(*head.contentLength) != m_expected))
            throw EIdBadRangeAnswer(m_error);
    }
    void write(const char* data, std::size_t size) override
    {
        if (size > m_expected - m_tail.bytes.size())
            throw EIdBadRangeAnswer(m_error);
        m_tail.bytes.append(data, size);
    }
    std::uint64_t position() const override
    {
        return m_tail.bytes.size();
    }
    bool setSize(std::uint64_t) override
    {
        return false;
    }
    // The tail, once the body ended as its framing says; EIdConnClosedGracefully when it lacks bytes.
    FileTail take()
    {
        if (m_tail.bytes.size() != m_expected)
            throw connClosedGracefully();
        return std::move(m_tail);
    }

private:
    std::uint64_t m_count;
    std::uint64_t m_expected = 0;
    std::string m_error;
    FileTail m_tail;
};

} // namespace

SpanFetchReport fetchSpans(TIdHTTP& http, const SpanRequest& request, const SpanSink& sink)
{
    return SpanFetch(http, request, sink).run();
}

FileTail fetchTail(TIdHTTP& http, const std::string& address, std::uint64_t count)
{
    if (count == 0)
        throw std::invalid_argument("the end of a file asked for holds no byte");
    FileTail tail;
    int requests = 0;
    try {
        withRetries(
            http, "Tail " + fileNameOf(address), fileNameOf(address), count,
            [&](int) {
                ++requests;
                TailBody body(count);
                const RangeHeaders range(http, suffixRangeHeader(count), {});
                http.Get(address, body, [&] { body.accept(http.Response()); });
                tail = body.take();
            },
            [] { return std::uint64_t{0}; });
        tail.requests = requests;
    } catch (const SuffixNotServed& whole) {
        log::write(fileNameOf(address) + ": the server answers a suffix range with the whole file; the end is asked "
                                         "for by its offsets");
        const SpanRequest request{address, {{whole.total - count, count}}, whole.total, whole.validator, 0, {}};
        tail = FileTail{{}, whole.total, whole.validator, requests};
        const SpanFetchReport report = fetchSpans(
            http, request, [&](std::uint64_t, const char* data, std::size_t size) { tail.bytes.append(data, size); });
        tail.requests += report.requests;
        if (!report.validator.empty())
            tail.validator = report.validator;
    }
    return tail;
}

} // namespace kestrun::net
