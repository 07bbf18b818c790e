// How systems write their proxies: proxy addresses, the no_proxy list (curl's rules) and the Windows proxy and bypass
// lists
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::net {

struct ProxyServer
{
    std::string host; // an IPv6 literal without its brackets
    std::int32_t port = 0;
};

// The proxy of a text such as "http://user:secret@proxy:3128/", "proxy:3128", "proxy" or "[::1]:8080", with
// defaultPort where it names none. A login in it is left out. nullopt for a scheme other than http:// (a SOCKS or
// TLS proxy) and for a text without a host or with a bad port.
std::optional<ProxyServer> parseProxyText(std::string_view text, std::int32_t defaultPort);

// True when no_proxy exempts host, as curl reads it: "*" exempts every host; otherwise the list's names (separated by
// commas or blanks, a leading or trailing dot ignored) exempt themselves and every name below them, and an IP
// address is exempted by itself or by a range "10.0.0.0/8" that holds it. Letter case does not count; nothing,
// loopback included, is exempt unless the list names it.
bool noProxyExempts(std::string_view noProxy, std::string_view host);

// The proxy that a Windows proxy list names for scheme ("http" or "https"): the entry "scheme=host:port" of that
// scheme, else an entry without a scheme, which serves every scheme ("host:port"); entries separated by ';' or
// blanks. nullopt when the list names none for the scheme.
std::optional<std::string> proxyForScheme(std::string_view list, std::string_view scheme);

// True when a Windows bypass list ("*.example.com;10.*;<local>") exempts host: an entry matches the host in any
// letter case, '*' standing for any run of characters; "<local>" matches every host name without a dot.
bool bypassListExempts(std::string_view list, std::string_view host);

} // namespace kestrun::net
