// The socket layer on POSIX systems: errno and resolver failures mapped to the Windows socket numbers
#include "core/net/Socket.h"

#include "core/net/AddressAttempts.h"
#include "core/net/NameLookup.h"
#include "core/net/SocketError.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kestrun::net {

namespace {

// POSIX errno values and the Windows socket numbers that report the same failure.
constexpr std::pair<int, int> errnoNumbers[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},        {EISCONN, 10056},
    {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
};

// The Windows socket number for errno; an errno without one is reported as its own number.
int windowsNumber(int error)
{
    for (const auto& [posix, windows] : errnoNumbers) {
        if (posix == error)
            return windows;
    }
    return error;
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

// Waits for the descriptor to become ready for events, as rules (may be null) say; false when a limit passed first.
bool waitFor(int fd, short events, int limitMs, const NetworkWait* rules)
{
    return waitInSlices(rules, limitMs, [&](int sliceMs) {
        pollfd entry{fd, events, 0};
        for (;;) {
            const int ready = ::poll(&entry, 1, sliceMs);
            if (ready >= 0)
                return ready > 0;
            if (errno != EINTR)
                raiseErrno(errno);
        }
    });
}

class SocketConnection : public Connection
{
public:
    SocketConnection(int fd, const TimeLimits& limits) : m_fd(fd), m_readMs(limits.readMs), m_wait(limits.wait)
    {
    }
    ~SocketConnection() override
    {
        ::close(m_fd);
    }
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // each call tries the socket first and waits only when it would block, saving a poll per piece
    void send(std::string_view data) override
    {
        while (!data.empty()) {
            const ssize_t sent = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent >= 0) {
                data.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(m_fd, POLLOUT, m_readMs, m_wait.get()))
                    throw socketError(10060);
            } else if (errno != EINTR) {
                raiseErrno(errno);
            }
        }
    }

    std::size_t receive(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t received = ::recv(m_fd, buffer, size, 0);
            if (received >= 0)
                return static_cast<std::size_t>(received);
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(m_fd, POLLIN, m_readMs, m_wait.get()))
                    throw socketError(10060);
            } else if (errno != EINTR) {
                raiseErrno(errno);
            }
        }
    }

private:
    int m_fd;
    int m_readMs;
    std::shared_ptr<const NetworkWait> m_wait;
};

// Connects a non-blocking socket to one address within the limit; returns the descriptor or raises.
int connectTo(const addrinfo& address, int limitMs, const NetworkWait* rules)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0)
        raiseErrno(errno);
    try {
        if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
            if (errno != EINPROGRESS && errno != EINTR)
                raiseErrno(errno);
            if (!waitFor(fd, POLLOUT, limitMs, rules))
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
    explicit SocketConnector(NameLookup lookup) : m_lookup(lookup ? std::move(lookup) : NameLookup(::getaddrinfo))
    {
    }

    std::unique_ptr<Connection> connect(const std::string& host, std::uint16_t port, const TimeLimits& limits) override
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        const auto found = lookUpWithin(m_lookup, &::freeaddrinfo, host, port, hints, limits.connectMs, limits.wait.get());
        if (!found)
            throw socketError(10060);
        if (found->status != 0)
            throw socketError(resolverNumber(found->status));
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
