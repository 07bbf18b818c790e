// An "http://host[:port]/path" or "https://host[:port]/path" address split into what the request needs
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::net {

struct HttpAddress
{
    bool secure = false; // https: the request goes through TLS
    std::string host;    // as written, brackets of an IPv6 literal removed
    std::uint16_t port = 80;
    std::string path; // from the first "/" on, "/" when the address has none

    // "host", or "host:port" when the port is not the scheme's default (80, 443 for https), as the Host header
    // and the absolute form carry it.
    std::string authority() const;
    // "host:port" with the port always, as a proxy's CONNECT names the server.
    std::string hostAndPort() const;
    // The scheme, "://", authority() and path.
    std::string absolute() const;
};

// Splits an address; raises Exception "Unknown Protocol" for a scheme other than http and https, and
// "Invalid URL" for an address without a host or with a bad port.
HttpAddress parseHttpAddress(std::string_view address);

} // namespace kestrun::net
