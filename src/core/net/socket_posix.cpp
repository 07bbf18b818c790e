// The socket layer on POSIX systems: errno and resolver failures mapped to the Windows socket numbers
#include "core/net/Socket.h"

#include "core/net/SocketError.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrun::net {

namespace {

int windowsNumber(int error)
{
    switch (error) {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EWOULDBLOCK:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case ENOTEMPTY:
        return 10066;
    default:
        return error;
    }
}

int resolverNumber(int status)
{
    switch (status) {
    case EAI_AGAIN:
        return 11002;
    case EAI_FAIL:
        return 11003;
    case EAI_SYSTEM:
        return windowsNumber(errno);
    default:
        return 11001;
    }
}

[[noreturn]] void raiseErrno(int error)
{
    throw socketError(windowsNumber(error));
}

// Waits for the descriptor to become ready for events; false when the limit passed first.
bool waitFor(int fd, short events, int limitMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, limitMs > 0 ? limitMs : -1);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            raiseErrno(errno);
    }
}

class SocketConnection : public Connection
{
public:
    SocketConnection(int fd, int readMs) : m_fd(fd), m_readMs(readMs)
    {
    }
    ~SocketConnection() override
    {
        ::close(m_fd);
    }
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    void send(std::string_view data) override
    {
        while (!data.empty()) {
            if (!waitFor(m_fd, POLLOUT, m_readMs))
                throw socketError(10060);
            const ssize_t sent = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                raiseErrno(errno);
            }
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    std::size_t receive(char* buffer, std::size_t size) override
    {
        for (;;) {
            if (!waitFor(m_fd, POLLIN, m_readMs))
                throw socketError(10060);
            const ssize_t received = ::recv(m_fd, buffer, size, 0);
            if (received >= 0)
                return static_cast<std::size_t>(received);
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                raiseErrno(errno);
        }
    }

private:
    int m_fd;
    int m_readMs;
};

// Connects a non-blocking socket to one address within the limit; returns the descriptor or raises.
int connectTo(const addrinfo& address, int limitMs)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0)
        raiseErrno(errno);
    try {
        if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
            if (errno != EINPROGRESS && errno != EINTR)
                raiseErrno(errno);
            if (!waitFor(fd, POLLOUT, limitMs))
                throw socketError(10060);
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                raiseErrno(errno);
            if (error != 0)
                raiseErrno(error);
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

class SocketConnector : public Connector
{
public:
    std::unique_ptr<Connection> connect(const std::string& host, std::uint16_t port, const TimeLimits& limits) override
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (status != 0)
            throw socketError(resolverNumber(status));
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
        // the last address's failure is the one reported, as a single-address attempt would report it
        for (const addrinfo* address = found;; address = address->ai_next) {
            try {
                return std::make_unique<SocketConnection>(connectTo(*address, limits.connectMs), limits.readMs);
            } catch (const EIdSocketError&) {
                if (address->ai_next == nullptr)
                    throw;
            }
        }
    }
};

} // namespace

std::shared_ptr<Connector> systemConnector()
{
    return std::make_shared<SocketConnector>();
}

} // namespace kestrun::net
