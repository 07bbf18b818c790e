// The socket layer behind the HTTP client: connected byte streams and the connector that opens them
#pragma once

#include "core/net/NetworkWait.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct addrinfo;

namespace kestrun::net {

// Time limits of one connection, in milliseconds; 0 or less means no limit.
struct TimeLimits
{
    int connectMs = 30000;
    int readMs = 60000;
    // How the name lookup, the connect and every later wait of the connection wait; null: each in one piece.
    std::shared_ptr<const NetworkWait> wait;
};

// A connected TCP stream. Every failure raises EIdSocketError with the Windows socket error number.
class Connection
{
public:
    virtual ~Connection() = default;
    // Sends every byte of data.
    virtual void send(std::string_view data) = 0;
    // Receives at most size (> 0) bytes into buffer; returns 0 when the peer closed the connection cleanly.
    // Waiting longer than the read limit for a byte, or past the wait's deadline, raises 10060.
    virtual std::size_t receive(char* buffer, std::size_t size) = 0;
};

// Opens connections; tests put a scripted one in the client's place.
class Connector
{
public:
    virtual ~Connector() = default;
    // Resolves host and connects to port, each within the connect limit; raises EIdSocketError (11001 when the
    // name does not resolve, 11002 when the resolver fails for now, 10060 when a limit passes), and what the
    // limits' onWait raises.
    virtual std::unique_ptr<Connection> connect(const std::string& host, std::uint16_t port,
                                                const TimeLimits& limits) = 0;
};

// A name lookup in getaddrinfo's form: 0 and the addresses (freed with freeaddrinfo), or getaddrinfo's failure.
using NameLookup = std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** result)>;

// The operating system's sockets, names looked up with lookup (empty: the system's getaddrinfo).
std::shared_ptr<Connector> systemConnector(NameLookup lookup = {});

} // namespace kestrun::net
