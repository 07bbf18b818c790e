// A real HTTP proxy for tests: tinyproxy in the foreground on a free port of 127.0.0.1
#include "support/TinyProxy.h"

#include "support/ScriptedHttpServer.h"

#include <stdexcept>

namespace kestrun::test {

TinyProxy::TinyProxy(const std::vector<std::uint16_t>& connectPorts, const std::string& user,
                     const std::string& password)
{
    std::string extra;
    for (const std::uint16_t port : connectPorts)
        extra += "ConnectPort " + std::to_string(port) + "\n";
    if (!user.empty())
        extra += "BasicAuth " + user + " " + password + "\n";
    for (int attempt = 0; attempt < 3 && !m_process; ++attempt) {
        m_port = unusedLoopbackPort();
        writeFile(m_dir / "tinyproxy.conf", "Port " + std::to_string(m_port) +
                                                "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nLogLevel Connect\n" +
                                                extra);
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c", m_dir / "tinyproxy.conf"}, m_dir / "tinyproxy.log");
        if (!waitForListener(m_port, 5000))
            m_process.reset();
    }
    if (!m_process)
        throw std::runtime_error("tinyproxy did not start: " + log());
}

std::uint16_t TinyProxy::port() const
{
    return m_port;
}

std::string TinyProxy::log() const
{
    return readFile(m_dir / "tinyproxy.log");
}

} // namespace kestrun::test
