// A tunnel through an HTTP proxy (CONNECT) to a server that the client then speaks TLS with
#pragma once

#include "core/net/HttpAddress.h"
#include "core/net/ResponseReader.h"
#include "core/net/Socket.h"

#include <memory>

namespace kestrun::net {

// Asks the proxy behind proxy for a tunnel to target's host and port ("CONNECT host:port HTTP/1.1" with a
// "Host" header of the same value, then the header lines of login, each ending in CR LF) and reads the head of its
// answer into answer. Returns the tunnel, whose bytes are the server's once the answer is 2xx; the connection's
// failures are raised as they come.
std::unique_ptr<Connection> openTunnel(std::unique_ptr<Connection> proxy, const HttpAddress& target,
                                       std::string_view login, ResponseHead& answer);

} // namespace kestrun::net
