// The system's proxy where the environment names it (curl's variables and rules)
#include "core/net/SystemProxy.h"

#include "core/net/HttpAddress.h"
#include "core/net/ProxyRules.h"

#include <cstdlib>
#include <utility>

namespace kestrun::net {

namespace {

constexpr std::int32_t kCurlProxyPort = 1080; // curl's port for a proxy written without one

// The first of the variables that is set and not empty, with its name; {nullptr, nullptr} when none is.
std::pair<const char*, const char*> firstSet(const char* first, const char* second)
{
    for (const char* name : {first, second})
        if (const char* value = std::getenv(name); value && *value)
            return {name, value};
    return {nullptr, nullptr};
}

} // namespace

SystemProxy platformProxyFor(const HttpAddress& target, const std::string&)
{
    const auto [name, value] =
        target.secure ? firstSet("https_proxy", "HTTPS_PROXY") : firstSet("http_proxy", "HTTP_PROXY");
    if (!name)
        return {"", 0,
                target.secure ? "no https_proxy or HTTPS_PROXY in the environment"
                              : "no http_proxy or HTTP_PROXY in the environment"};
    const auto [exemptName, exempt] = firstSet("no_proxy", "NO_PROXY");
    if (exempt && noProxyExempts(exempt, target.host))
        return {"", 0, std::string(exemptName) + " exempts " + target.host};
    const auto proxy = parseProxyText(value, kCurlProxyPort);
    if (!proxy)
        return {"", 0, std::string("no proxy: the environment variable ") + name + " names no HTTP proxy"};
    return {proxy->host, proxy->port, std::string("the environment variable ") + name};
}

} // namespace kestrun::net
