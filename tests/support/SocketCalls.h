// The few socket calls the loopback test servers make, the same on POSIX sockets and on Winsock
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0 // Winsock raises no signal on a closed peer
#endif

namespace kestrun::test {

// A new TCP socket of family, not inherited by child processes; negative on failure.
inline int openSocket(int family)
{
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return -1;
    const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
#else
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// The next connection waiting on listener; negative on failure.
inline int acceptSocket(int listener)
{
#ifdef _WIN32
    const SOCKET socket = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
#else
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

inline void closeSocket(int fd)
{
#ifdef _WIN32
    ::closesocket(static_cast<SOCKET>(fd));
#else
    ::close(fd);
#endif
}

// True when fd becomes ready for events within timeoutMs.
inline bool pollSocket(int fd, short events, int timeoutMs)
{
    pollfd entry{};
#ifdef _WIN32
    entry.fd = static_cast<SOCKET>(fd);
    entry.events = events;
    return ::WSAPoll(&entry, 1, timeoutMs) > 0;
#else
    entry.fd = fd;
    entry.events = events;
    return ::poll(&entry, 1, timeoutMs) > 0;
#endif
}

// Makes the coming close of fd abort the connection with a reset.
inline void setAbortiveClose(int fd)
{
    const linger abort{1, 0};
#ifdef _WIN32
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
#else
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
#endif
}

} // namespace kestrun::test
