// An "http://host[:port]/path" address split into what the request needs
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::net {

struct HttpAddress
{
    std::string host; // as written, brackets of an IPv6 literal removed
    std::uint16_t port = 80;
    std::string path; // from the first "/" on, "/" when the address has none

    // "host" or "host:port" when the port is not 80, as the Host header and the absolute form carry it.
    std::string authority() const;
    // "http://" + authority() + path.
    std::string absolute() const;
};

// Splits an address; raises Exception "Unknown Protocol" for a scheme other than http and
// "Invalid URL" for an address without a host or with a bad port.
HttpAddress parseHttpAddress(std::string_view address);

} // namespace kestrun::net
