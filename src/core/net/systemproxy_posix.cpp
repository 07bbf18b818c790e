// The system's proxy where the environment names it (curl's variables and rules)
#include "core/net/SystemProxy.h"

#include "core/net/AsciiText.h"
#include "core/net/HttpAddress.h"
#include "core/net/ProxyRules.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace kestrun::net {

namespace {

constexpr std::int32_t kCurlProxyPort = 1080; // curl's port for a proxy written without one

// The first of the variables that is set and not empty, with its name; {nullptr, nullptr} when none is.
std::pair<const char*, const char*> firstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value)
            return {name, value};
    return {nullptr, nullptr};
}

// The scheme a proxy text starts with ("socks5" of "socks5://host:1080"); empty when it names none.
std::string_view schemeOf(std::string_view text)
{
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0 ||
        text.substr(0, end).find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") !=
            std::string_view::npos)
        return {};
    return text.substr(0, end);
}

} // namespace

// http_proxy alone serves http:// addresses: curl never reads HTTP_PROXY, which the "Proxy:" header of a request
// sets for a CGI program. The variable found first decides, also when it names a proxy this client cannot speak to
// (SOCKS, TLS): that is no proxy, never the next variable, and the reason goes to the log.
SystemProxy platformProxyFor(const HttpAddress& target, const std::string&)
{
    const auto [name, value] = target.secure ? firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                             : firstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (!name)
        return {"", 0,
                target.secure ? "no https_proxy, HTTPS_PROXY, all_proxy or ALL_PROXY in the environment"
                              : "no http_proxy, all_proxy or ALL_PROXY in the environment"};
    const auto [exemptName, exempt] = firstSet({"no_proxy", "NO_PROXY"});
    if (exempt && noProxyExempts(exempt, target.host))
        return {"", 0, std::string(exemptName) + " exempts " + target.host};
    const auto proxy = parseProxyText(value, kCurlProxyPort);
    if (proxy)
        return {proxy->host, proxy->port, std::string("the environment variable ") + name};
    // the scheme alone is named: the rest of the text may hold a login
    const std::string_view scheme = schemeOf(value);
    if (!scheme.empty() && !equalsNoCase(scheme, "http"))
        return {"", 0,
                "no proxy: the scheme " + std::string(scheme) + ":// of the environment variable " + name +
                    " is not one this program can use (only http://)"};
    return {"", 0, std::string("no proxy: the environment variable ") + name + " names no HTTP proxy"};
}

} // namespace kestrun::net
