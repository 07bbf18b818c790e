// A real static HTTP server on a free port of 127.0.0.1 serving one folder
#include "support/StaticHttpServer.h"

#include "support/ScriptedHttpServer.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kestrun::test {

namespace {

constexpr int startMs = 10000;

} // namespace

StaticHttpServer::StaticHttpServer(const std::string& folder, Engine engine)
{
    if (engine == Engine::Python) {
        // the server prints "Serving HTTP on 127.0.0.1 port N (...)" once it listens on the port it chose
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{
            "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, "0"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMs);
        while (m_port == 0 && std::chrono::steady_clock::now() < deadline) {
            const auto line = m_process->readLine(startMs);
            if (!line)
                break;
            const auto at = line->find(" port ");
            if (at != std::string::npos)
                m_port = static_cast<std::uint16_t>(std::strtoul(line->c_str() + at + 6, nullptr, 10));
        }
    } else {
        m_port = unusedLoopbackPort();
        m_process = std::make_unique<ChildProcess>(std::vector<std::string>{
            "busybox", "httpd", "-f", "-p", "127.0.0.1:" + std::to_string(m_port), "-h", folder});
    }
    if (m_port == 0 || !waitForListener(m_port, startMs))
        throw std::runtime_error("the static HTTP server did not start for " + folder);
}

std::uint16_t StaticHttpServer::port() const
{
    return m_port;
}

std::string StaticHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

} // namespace kestrun::test
