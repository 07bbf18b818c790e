// A loopback TCP relay that closes every connection after a number of bytes from the server
#include "CuttingRelay.h"

#include "LoopbackSocket.h"

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrun::bench {

CuttingRelay::CuttingRelay(std::uint16_t serverPort, std::uint64_t cutBytes)
    : m_serverPort(serverPort), m_cutBytes(cutBytes)
{
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

CuttingRelay::~CuttingRelay()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::uint16_t CuttingRelay::port() const
{
    return m_port;
}

int CuttingRelay::cuts() const
{
    return m_cuts;
}

void CuttingRelay::run()
{
    while (!m_stop) {
        const int client = acceptWithin(m_listener, 50);
        if (client >= 0) {
            relay(client);
            ::close(client);
        }
    }
}

void CuttingRelay::relay(int client)
{
    const int server = connectToLoopback(m_serverPort);
    if (server < 0)
        return;
    std::vector<char> buffer(256 * 1024);
    std::uint64_t passed = 0;
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!m_stop) {
        if (::poll(ends, 2, 50) <= 0)
            continue;
        if (ends[0].revents) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
            if (got <= 0 || !writeAll(server, buffer.data(), static_cast<std::size_t>(got)))
                break;
        }
        if (ends[1].revents) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_cutBytes - passed));
            const ssize_t got = ::recv(server, buffer.data(), wanted, 0);
            if (got <= 0 || !writeAll(client, buffer.data(), static_cast<std::size_t>(got)))
                break;
            passed += static_cast<std::uint64_t>(got);
            if (passed == m_cutBytes) {
                ++m_cuts;
                break;
            }
        }
    }
    ::close(server);
}

} // namespace kestrun::bench
