// An "http://" or "https://" address split into what the request needs
#include "core/net/HttpAddress.h"

#include "core/common/Exceptions.h"
#include "core/i18n/Translate.h"

#include <algorithm>

namespace kestrun::net {

namespace {

[[noreturn]] void invalid()
{
    throw Exception(Translate("Invalid URL"));
}

// An IPv6 literal in brackets, as an address writes it; any other host as it is.
std::string bracketed(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// True when text starts with prefix, in any letter case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? t - 'A' + 'a' : t);
           });
}

constexpr std::string_view plainScheme = "http://";
constexpr std::string_view secureScheme = "https://";

} // namespace

std::string HttpAddress::authority() const
{
    return port == (secure ? 443 : 80) ? bracketed(host) : hostAndPort();
}

std::string HttpAddress::hostAndPort() const
{
    return bracketed(host) + ":" + std::to_string(port);
}

std::string HttpAddress::absolute() const
{
    return std::string(secure ? secureScheme : plainScheme) + authority() + path;
}

HttpAddress parseHttpAddress(std::string_view address)
{
    HttpAddress result;
    if (startsWithNoCase(address, secureScheme)) {
        result.secure = true;
        result.port = 443;
        address.remove_prefix(secureScheme.size());
    } else if (startsWithNoCase(address, plainScheme)) {
        address.remove_prefix(plainScheme.size());
    } else {
        throw Exception(Translate("Unknown Protocol"));
    }

    const auto slash = address.find('/');
    std::string_view authority = address.substr(0, slash);
    result.path = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));

    std::string_view portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            invalid();
        result.host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            invalid();
        portText = after.empty() ? after : after.substr(1);
        if (after == ":")
            invalid();
    } else {
        const auto colon = authority.find(':');
        result.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty())
                invalid();
        }
    }
    if (result.host.empty())
        invalid();
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string_view::npos)
            invalid();
        const int port = std::stoi(std::string(portText));
        if (port < 1 || port > 65535)
            invalid();
        result.port = static_cast<std::uint16_t>(port);
    }
    return result;
}

} // namespace kestrun::net
