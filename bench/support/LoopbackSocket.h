// The socket pieces of the benchmarks' loopback relays: a listener on a free port of 127.0.0.1, a connection to a
// port of it, writing every byte
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrun::bench {

// A listening socket on a free port of 127.0.0.1, its port in port. Exits the benchmark when it cannot listen.
int listenOnLoopback(std::uint16_t& port);

// A connection accepted on listener within milliseconds; -1 when none came.
int acceptWithin(int listener, int milliseconds);

// A socket connected to 127.0.0.1:port; -1 when the connection fails.
int connectToLoopback(std::uint16_t port);

// Writes every byte; false when the peer is gone.
bool writeAll(int fd, const char* data, std::size_t size);

} // namespace kestrun::bench
