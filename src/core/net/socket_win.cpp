// The socket layer on Windows: Winsock, whose error numbers are the ones the wizard reports
#include "core/net/Socket.h"

#include "core/net/AddressAttempts.h"
#include "core/net/NameLookup.h"
#include "core/net/SocketError.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace kestrun::net {

namespace {

// Winsock is started once for the life of the program.
void startWinsock()
{
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        throw socketError(started);
}

[[noreturn]] void raiseLastError()
{
    throw socketError(WSAGetLastError());
}

// Waits for the socket to become ready for events, as rules (may be null) say; false when a limit passed first.
bool waitFor(SOCKET socket, short events, int limitMs, const NetworkWait* rules)
{
    return waitInSlices(rules, limitMs, [&](int sliceMs) {
        WSAPOLLFD entry{socket, events, 0};
        const int ready = WSAPoll(&entry, 1, sliceMs);
        if (ready == SOCKET_ERROR)
            raiseLastError();
        return ready > 0;
    });
}

// Waits for a connection attempt to end, in success or failure; false when a limit passed first. select, not
// WSAPoll: before Windows 10 2004 WSAPoll never reports a refused connection.
bool waitForConnect(SOCKET socket, int limitMs, const NetworkWait* rules)
{
    return waitInSlices(rules, limitMs, [&](int sliceMs) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval limit{sliceMs / 1000, (sliceMs % 1000) * 1000};
        const int ready = ::select(0, nullptr, &writable, &failed, sliceMs >= 0 ? &limit : nullptr);
        if (ready == SOCKET_ERROR)
            raiseLastError();
        return ready > 0;
    });
}

class SocketConnection : public Connection
{
public:
    SocketConnection(SOCKET socket, const TimeLimits& limits)
        : m_socket(socket), m_readMs(limits.readMs), m_wait(limits.wait)
    {
    }
    ~SocketConnection() override
    {
        ::closesocket(m_socket);
    }
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // each call tries the socket first and waits only when it would block
    void send(std::string_view data) override
    {
        while (!data.empty()) {
            const int piece = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
            const int sent = ::send(m_socket, data.data(), piece, 0);
            if (sent != SOCKET_ERROR) {
                data.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                raiseLastError();
            if (!waitFor(m_socket, POLLWRNORM, m_readMs, m_wait.get()))
                throw socketError(WSAETIMEDOUT);
        }
    }

    std::size_t receive(char* buffer, std::size_t size) override
    {
        const int wanted = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
        for (;;) {
            const int received = ::recv(m_socket, buffer, wanted, 0);
            if (received == 0 && resetByPeer())
                throw socketError(WSAECONNRESET);
            if (received != SOCKET_ERROR)
                return static_cast<std::size_t>(received);
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                raiseLastError();
            if (!waitFor(m_socket, POLLRDNORM, m_readMs, m_wait.get()))
                throw socketError(WSAETIMEDOUT);
        }
    }

private:
    // Windows fails recv with WSAECONNRESET after a reset, but Wine reports the end of the stream; there only the
    // error flag of a poll tells a reset from a clean close.
    bool resetByPeer() const
    {
        WSAPOLLFD entry{m_socket, POLLRDNORM, 0};
        return WSAPoll(&entry, 1, 0) > 0 && (entry.revents & POLLERR) != 0;
    }

    SOCKET m_socket;
    int m_readMs;
    std::shared_ptr<const NetworkWait> m_wait;
};

// Connects a non-blocking socket to one address within the limit; returns the socket or raises.
SOCKET connectTo(const addrinfo& address, int limitMs, const NetworkWait* rules)
{
    const SOCKET socket = ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        raiseLastError();
    try {
        u_long nonBlocking = 1;
        if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
            raiseLastError();
        if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                raiseLastError();
            if (!waitForConnect(socket, limitMs, rules))
                throw socketError(WSAETIMEDOUT);
            int error = 0;
            int length = sizeof error;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
                raiseLastError();
            if (error != 0)
                throw socketError(error);
        }
        const BOOL on = TRUE;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    } catch (...) {
        ::closesocket(socket);
        throw;
    }
    return socket;
}

// The system's lookup and release, in the calling convention of the lookup seam.
int systemLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
{
    return ::getaddrinfo(host, service, hints, result);
}

void releaseAddresses(addrinfo* addresses)
{
    ::freeaddrinfo(addresses);
}

class SocketConnector : public Connector
{
public:
    explicit SocketConnector(NameLookup lookup) : m_lookup(lookup ? std::move(lookup) : NameLookup(systemLookup))
    {
    }

    std::unique_ptr<Connection> connect(const std::string& host, std::uint16_t port, const TimeLimits& limits) override
    {
        startWinsock();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        const auto found = lookUpWithin(m_lookup, releaseAddresses, host, port, hints, limits.connectMs, limits.wait.get());
        if (!found)
            throw socketError(WSAETIMEDOUT);
        // getaddrinfo's failures are Winsock numbers themselves (11001 for a name that does not resolve, 11002
        // WSATRY_AGAIN for a resolver that fails for now)
        if (found->status != 0)
            throw socketError(found->status);
        return connectToFirst(found->addresses.get(), limits.connectMs, [&](const addrinfo& address, int limitMs) {
            return std::make_unique<SocketConnection>(connectTo(address, limitMs, limits.wait.get()), limits);
        });
    }

private:
    NameLookup m_lookup;
};

} // namespace

std::shared_ptr<Connector> systemConnector(NameLookup lookup)
{
    return std::make_shared<SocketConnector>(std::move(lookup));
}

} // namespace kestrun::net
