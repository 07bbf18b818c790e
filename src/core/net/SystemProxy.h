// The proxy that the system's own settings name for an address
#pragma once

#include <cstdint>
#include <string>

namespace kestrun::net {

struct HttpAddress;

struct SystemProxy
{
    std::string server; // empty: the system names no proxy for the address
    std::int32_t port = 0;
    std::string source; // where the answer comes from, in words for the run's log
};

// The system's proxy for address (http:// or https://). Linux and the like, as curl reads the environment:
// http_proxy (never HTTP_PROXY) for an http address, https_proxy else HTTPS_PROXY for an https one, then all_proxy
// else ALL_PROXY, unless no_proxy (else NO_PROXY) exempts the host; a variable that names a proxy this client cannot
// use (SOCKS, TLS) gives none. Windows: the user's Internet settings, an auto-config script or auto-detection
// resolved for the address where it gives an answer, else the manual proxy for the address's scheme unless the
// bypass list exempts the host. Never fails: whatever cannot be read or used gives no proxy, with the reason in
// source.
SystemProxy systemProxyFor(const std::string& address);

// The platform's part of systemProxyFor, for an address that parsed as target.
SystemProxy platformProxyFor(const HttpAddress& target, const std::string& address);

} // namespace kestrun::net
