// Scripted answers to "Range" requests for one file, in the ways real servers give them: nginx's multipart bodies,
// one range only, the whole file for several ranges, no ranges at all
#pragma once

#include "support/ScriptedHttpServer.h"

#include <cstddef>
#include <string>

namespace kestrun::test {

enum class RangeServing {
    Multipart,       // 206, one range as is, several as multipart/byteranges (nginx's boundary and part heads)
    FirstRangeOnly,  // 206 with the first range asked for only, however many were asked
    WholeForSeveral, // 206 for one range, 200 with the whole file for several
    Ignored,         // 200 with the whole file for any Range
    NoSuffix,        // as Multipart, but 200 with the whole file when a range names only its length (busybox httpd)
    Sliced,          // as Multipart, but several ranges as parts of one byte each, every other byte first, the rest after
};

// The value of the header name in a raw request; empty when it has none.
std::string requestHeader(const std::string& request, const std::string& name);

// A reply with body as the file, headers (lines ending with CR LF: "ETag: ...", "Last-Modified: ...") in every answer.
// A request whose "If-Range" names another version than headers gets the whole file. "bytes=a-b", "a-" and "-n" ranges
// are read. The answer is cut after cutAfter bytes of its body, then the connection closes.
ScriptedReply rangeReply(const std::string& body, const std::string& headers, RangeServing serving,
                         std::size_t cutAfter = std::string::npos);

} // namespace kestrun::test
