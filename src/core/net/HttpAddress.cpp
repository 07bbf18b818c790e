// An "http://host[:port]/path" address split into what the request needs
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

} // namespace

std::string HttpAddress::authority() const
{
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == 80 ? name : name + ":" + std::to_string(port);
}

std::string HttpAddress::absolute() const
{
    return "http://" + authority() + path;
}

HttpAddress parseHttpAddress(std::string_view address)
{
    constexpr std::string_view scheme = "http://";
    if (address.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), address.begin(),
                    [](char s, char a) { return s == (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a); }))
        throw Exception(Translate("Unknown Protocol"));
    address.remove_prefix(scheme.size());

    HttpAddress result;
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
