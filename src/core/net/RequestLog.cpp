// The HTTP client's lines in the run's log
#include "core/net/RequestLog.h"

#include "core/common/Log.h"

namespace kestrun::net {

void logRequest(std::string_view request, std::string_view route)
{
    const std::string_view line = request.substr(0, request.find("\r\n"));
    log::write("Request: " + std::string(line) + " (" + std::string(route) + ")");
}

void logAnswer(std::string_view statusLine)
{
    log::write("Answer: " + std::string(statusLine));
}

BodyLog::BodyLog(const OutputStream& dest, std::chrono::steady_clock::time_point requestStart)
    : m_dest(dest), m_start(dest.position()), m_requestStart(requestStart)
{
}

BodyLog::~BodyLog()
{
    try {
        log::write("Received " + std::to_string(m_dest.position() - m_start) + " bytes in " +
                   log::seconds(std::chrono::steady_clock::now() - m_requestStart));
    } catch (...) {
        // out of memory for the line: the log misses it, the download does not
    }
}

} // namespace kestrun::net
