// Fetching chosen byte spans of one file with "Range" requests: several spans a request where the server allows, after
// a cut only what has not arrived, every byte handed on as it arrives; and the end of a file with a suffix range
#pragma once

#include "core/common/Exceptions.h"
#include "core/net/ByteRanges.h"
#include "core/net/TIdHTTP.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrun::net {

// The server sends no byte ranges of the file: it answers a request for one range with the whole file, which is left
// unread. The caller fetches the whole file instead. "HTTP Error:%d: %s" with the answer's status.
class EIdRangesNotServed : public EIdException
{
public:
    using EIdException::EIdException;
};

// The file is not the version whose spans were asked for: an answer names another length or validator, or the server
// finds the ranges outside the file (416). "HTTP Error:%d: %s" with the answer's status.
class EIdFileVersionChanged : public EIdException
{
public:
    using EIdException::EIdException;
};

// An answer of byte ranges that breaks the rules: a range that was not asked for or overlaps another, a malformed
// multipart body, a 206 without its range, an answer that brings none of the bytes asked for. "HTTP Error:%d: %s"
// with the answer's status.
class EIdBadRangeAnswer : public EIdException
{
public:
    using EIdException::EIdException;
};

// Receives size bytes of the file from offset.
using SpanSink = std::function<void(std::uint64_t offset, const char* data, std::size_t size)>;

// What to fetch of one file.
struct SpanRequest
{
    std::string address;         // http:// or https://
    std::vector<ByteSpan> spans; // in any order, overlapping or not; each inside the file
    std::uint64_t total = 0;     // the file's length, as the caller knows it
    // The file's version from an earlier answer (an entity tag or a date, sent in "If-Range"); empty: the first
    // answer's version holds for the rest.
    std::string validator;
    // Spans at most this many bytes apart go in one range; the bytes between them are fetched and dropped.
    std::uint64_t gap = 0;
    RangeLimits limits;
};

// What a fetch did: for the log, and for the caller's next fetch of the same file.
struct SpanFetchReport
{
    int requests = 0;            // GETs sent, tries again included
    std::uint64_t received = 0;  // bytes of the bodies read (whole files left unread not counted)
    std::uint64_t delivered = 0; // bytes handed to the sink: each byte of the spans once
    std::string validator;       // the file's version as the answers named it; empty when none did
    bool spanBySpan = false; // the server answered several ranges with the whole file, or in parts sliced too finely:
                             // one range a request since
};

// GETs the bytes of request.spans from request.address with http, in as few requests as the server allows (each
// within request.limits, one connection each), and hands each byte of the spans to sink exactly once, as it arrives
// and never gathered, a span's bytes in order. A transfer that a network fault (isNetworkFault) cuts is tried again
// under http.Retry, after a pause reported through http.OnRetryWait, for the bytes not yet handed on. A server that
// answers several ranges with the whole file is left at that answer's head and asked one range a request from then
// on. Raises EIdRangesNotServed, EIdFileVersionChanged, EIdBadRangeAnswer, what sink raises (which ends the fetch),
// the client's errors of the last try, and std::invalid_argument when a span reaches past request.total. The client's
// work events report each answer's body as Get does; the progress of the spans themselves is the sink's to count.
SpanFetchReport fetchSpans(TIdHTTP& http, const SpanRequest& request, const SpanSink& sink);

// The last bytes of a file, its length and its version (empty when the answer named none).
struct FileTail
{
    std::string bytes;
    std::uint64_t total = 0;
    std::string validator;
    int requests = 0; // GETs sent, tries again included
};

// GETs the last count bytes (count > 0) of the file at address with "Range: bytes=-count": the whole file when it is
// shorter. Tried again like fetchSpans. A server that answers the suffix range with a whole file longer than count
// (left unread) is asked for the same bytes by their offsets, as fetchSpans asks; it raises EIdRangesNotServed when
// that too brings the whole file. Raises EIdBadRangeAnswer when the range it sends is not the file's end, the client's errors, and
// std::invalid_argument for a count of 0.
FileTail fetchTail(TIdHTTP& http, const std::string& address, std::uint64_t count);

} // namespace kestrun::net
