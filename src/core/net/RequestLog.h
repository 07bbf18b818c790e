// The HTTP client's lines in the run's log: each request line with the way it takes, each answer's status line, and
// what an accepted body brought
#pragma once

#include "core/net/OutputStream.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kestrun::net {

// "Request: <the first line of request> (<route>)". The request's further lines (headers, a login among them) are
// never written.
void logRequest(std::string_view request, std::string_view route);

// "Answer: <status line>".
void logAnswer(std::string_view statusLine);

// While it lives, an accepted body is read into a stream; at its end it writes how many bytes arrived and the time
// since the request started, however the reading ended.
class BodyLog
{
public:
    BodyLog(const OutputStream& dest, std::chrono::steady_clock::time_point requestStart);
    ~BodyLog();
    BodyLog(const BodyLog&) = delete;
    BodyLog& operator=(const BodyLog&) = delete;

private:
    const OutputStream& m_dest;
    std::uint64_t m_start;
    std::chrono::steady_clock::time_point m_requestStart;
};

} // namespace kestrun::net
