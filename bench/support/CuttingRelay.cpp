// A loopback TCP relay that closes every connection after a number of bytes from the server
#include "CuttingRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrun::bench {

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Writes every byte; false when the peer is gone.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

CuttingRelay::CuttingRelay(std::uint16_t serverPort, std::uint64_t cutBytes)
    : m_serverPort(serverPort), m_cutBytes(cutBytes)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "the relay cannot listen on 127.0.0.1\n");
        std::exit(1);
    }
    m_port = ntohs(address.sin_port);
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
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            relay(client);
            ::close(client);
        }
    }
}

void CuttingRelay::relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(m_serverPort);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (server >= 0)
            ::close(server);
        return;
    }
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
