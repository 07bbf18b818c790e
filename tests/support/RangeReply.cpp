// Scripted answers to "Range" requests for one file
#include "support/RangeReply.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kestrun::test {

namespace {

// Makes a scripted reply that works out its answer from each request's Range and If-Range headers.
// The ranges are parsed into pairs of first and last byte, both inclusive, and the serving mode
// then decides between the whole file, a single range and a multipart body. The reply keeps no
// state between requests, so the same request gets the same answer on every connection.
const std::string boundary = "00000000000000000002";

// The first and last byte of each range of a "bytes=..." value, within a file of size bytes.
std::vector<std::pair<std::size_t, std::size_t>> parseRanges(const std::string& value, std::size_t size)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (!value.starts_with("bytes="))
        return ranges;
    std::size_t at = 6;
    while (at < value.size()) {
        // Without a further comma find gives npos; the minimum turns that into the end of the
        // value, and at then moves past it and ends the loop.
        const std::size_t comma = std::min(value.find(',', at), value.size());
        const std::string range = value.substr(at, comma - at);
        const std::size_t dash = range.find('-');
        if (dash == 0) {
            // The count is held to size so that the subtraction cannot wrap: in a file of 100
            // bytes "-30" gives 70 to 99 and "-500" gives 0 to 99.
            const std::size_t count = std::min<std::size_t>(std::strtoull(range.c_str() + 1, nullptr, 10), size);
            ranges.emplace_back(size - count, size - 1);
        } else {
            const std::size_t first = std::strtoull(range.c_str(), nullptr, 10);
            // Nothing after the dash means up to the last byte: "90-" of 100 bytes gives 90 to 99,
            // as does "90-200" through the minimum below.
            const std::size_t last =
                dash + 1 == range.size() ? size - 1 : std::strtoull(range.c_str() + dash + 1, nullptr, 10);
            ranges.emplace_back(first, std::min(last, size - 1));
        }
        at = comma + 1;
    }
    return ranges;
}

std::string contentRange(std::pair<std::size_t, std::size_t> range, std::size_t size)
{
    return "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.second) + "/" +
           std::to_string(size) + "\r\n";
}

std::string bytesOf(const std::string& body, std::pair<std::size_t, std::size_t> range)
{
    // Both ends are inclusive, hence the + 1: 0 to 9 is ten bytes.
    return body.substr(range.first, range.second - range.first + 1);
}

} // namespace

std::string requestHeader(const std::string& request, const std::string& name)
{
    // The leading line end ties the name to the start of a header line, so "Range" is not found
    // inside "If-Range". The match is case-sensitive and wants one space after the colon; the 4
    // below counts the line end, the colon and that space.
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

ScriptedReply rangeReply(const std::string& body, const std::string& headers, RangeServing serving,
                         std::size_t cutAfter)
{
    ScriptedReply reply;
    // Captures copies, since the server calls this after rangeReply has returned and its reference
    // parameters may be gone.
    reply.respond = [=](const std::string& request) {
        const std::string ifRange = requestHeader(request, "If-Range");
        // If-Range has to equal the full value of a line in headers, quotes included. A request
        // without it counts as the same version.
        const bool sameVersion = ifRange.empty() || headers.find("ETag: " + ifRange + "\r\n") != std::string::npos ||
                                 headers.find("Last-Modified: " + ifRange + "\r\n") != std::string::npos;
        const std::string asked = requestHeader(request, "Range");
        auto ranges = parseRanges(asked, body.size());
        // "=-" finds a length-only range in first place, ",-" one further on.
        const bool suffix = asked.find("=-") != std::string::npos || asked.find(",-") != std::string::npos;
        const bool whole = !sameVersion || ranges.empty() || serving == RangeServing::Ignored ||
                           (serving == RangeServing::WholeForSeveral && ranges.size() > 1) ||
                           (serving == RangeServing::NoSuffix && suffix);
        // Cutting the list to one range sends this mode into the single-range branch below, so its
        // answer is never multipart.
        if (serving == RangeServing::FirstRangeOnly && !ranges.empty())
            ranges.resize(1);
        std::string head;
        std::string content;
        if (whole) {
            head = "HTTP/1.1 200 OK\r\n" + headers;
            content = body;
        } else if (ranges.size() == 1) {
            head = "HTTP/1.1 206 Partial Content\r\n" + headers + contentRange(ranges[0], body.size());
            content = bytesOf(body, ranges[0]);
        } else {
            if (serving == RangeServing::Sliced) {
                std::vector<std::pair<std::size_t, std::size_t>> slices;
                // Parity is the outer loop, so the odd offsets of every range come after the even
                // ones of all: 0-3 and 10-12 become 0, 2, 10, 12, 1, 3, 11.
                for (const std::size_t parity : {std::size_t{0}, std::size_t{1}}) {
                    for (const auto& range : ranges) {
                        for (std::size_t at = range.first + parity; at <= range.second; at += 2)
                            slices.emplace_back(at, at);
                    }
                }
                ranges = std::move(slices);
            }
            head = "HTTP/1.1 206 Partial Content\r\n" + headers +
                   "Content-Type: multipart/byteranges; boundary=" + boundary + "\r\n";
            for (const auto& range : ranges) {
                content += "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\n" +
                           contentRange(range, body.size()) + "\r\n" + bytesOf(body, range);
            }
            content += "\r\n--" + boundary + "--\r\n";
        }
        // Content-Length gives the full size even when cutAfter shortens the body, so the client
        // can tell that bytes are missing.
        return head + "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content.substr(0, cutAfter);
    };
    return reply;
}

} // namespace kestrun::test
