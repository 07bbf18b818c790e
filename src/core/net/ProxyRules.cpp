// How systems write their proxies
#include "core/net/ProxyRules.h"

#include "core/common/Exceptions.h"
#include "core/net/AsciiText.h"
#include "core/net/HttpAddress.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kestrun::net {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The words of a list whose words are separated by any of separators.
std::vector<std::string_view> words(std::string_view list, std::string_view separators)
{
    std::vector<std::string_view> result;
    while (!list.empty()) {
        const std::size_t start = list.find_first_not_of(separators);
        if (start == std::string_view::npos)
            break;
        list.remove_prefix(start);
        const std::size_t end = std::min(list.find_first_of(separators), list.size());
        result.push_back(list.substr(0, end));
        list.remove_prefix(end);
    }
    return result;
}

std::string_view withoutBrackets(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

using IpBytes = std::array<std::uint8_t, 16>;
struct IpAddress
{
    IpBytes bytes{};
    int bits = 0; // 32 for IPv4, 128 for IPv6
};

std::optional<IpAddress> parseIPv4(std::string_view text)
{
    const std::vector<std::string_view> parts = words(text, ".");
    if (parts.size() != 4 || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
        return std::nullopt;
    IpAddress address;
    address.bits = 32;
    for (std::size_t i = 0; i < 4; ++i) {
        if (parts[i].empty() || parts[i].size() > 3 ||
            parts[i].find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int value = std::stoi(std::string(parts[i]));
        if (value > 255)
            return std::nullopt;
        address.bytes[i] = static_cast<std::uint8_t>(value);
    }
    return address;
}

// Groups of hexadecimal digits separated by ':', one "::" for a run of zero groups, an IPv4 tail allowed.
std::optional<IpAddress> parseIPv6(std::string_view text)
{
    if (text.find(':') == std::string_view::npos)
        return std::nullopt;
    std::vector<std::uint8_t> head, tail;
    const std::size_t gap = text.find("::");
    bool ok = true;
    const auto groups = [&](std::string_view part, std::vector<std::uint8_t>& out) {
        std::size_t at = 0;
        while (ok && at <= part.size() && !part.empty()) {
            const std::size_t end = std::min(part.find(':', at), part.size());
            const std::string_view group = part.substr(at, end - at);
            if (end == part.size() && group.find('.') != std::string_view::npos) {
                const auto v4 = parseIPv4(group);
                ok = v4.has_value();
                if (ok)
                    out.insert(out.end(), v4->bytes.begin(), v4->bytes.begin() + 4);
            } else if (group.empty() || group.size() > 4 ||
                       group.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
                ok = false;
            } else {
                const unsigned value = static_cast<unsigned>(std::stoul(std::string(group), nullptr, 16));
                out.push_back(static_cast<std::uint8_t>(value >> 8));
                out.push_back(static_cast<std::uint8_t>(value & 0xFF));
            }
            at = end + 1;
        }
    };
    groups(gap == std::string_view::npos ? text : text.substr(0, gap), head);
    if (gap != std::string_view::npos)
        groups(text.substr(gap + 2), tail);
    const std::size_t total = head.size() + tail.size();
    if (!ok || total > 16 || (gap == std::string_view::npos && total != 16) ||
        (gap != std::string_view::npos && total == 16))
        return std::nullopt;
    IpAddress address;
    address.bits = 128;
    std::copy(head.begin(), head.end(), address.bytes.begin());
    std::copy(tail.begin(), tail.end(), address.bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return address;
}

std::optional<IpAddress> parseIp(std::string_view text)
{
    if (auto v4 = parseIPv4(text))
        return v4;
    return parseIPv6(text);
}

// True when address lies in the range "address/prefix" (or equals an address without a prefix).
bool inRange(const IpAddress& address, std::string_view range)
{
    const std::size_t slash = range.find('/');
    const auto network = parseIp(withoutBrackets(range.substr(0, slash)));
    if (!network || network->bits != address.bits)
        return false;
    int prefix = address.bits;
    if (slash != std::string_view::npos) {
        const std::string_view digits = range.substr(slash + 1);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        prefix = std::stoi(std::string(digits));
        if (prefix > address.bits)
            return false;
    }
    for (int bit = 0; bit < prefix; ++bit) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
        if ((address.bytes[static_cast<std::size_t>(bit / 8)] & mask) !=
            (network->bytes[static_cast<std::size_t>(bit / 8)] & mask))
            return false;
    }
    return true;
}

// pattern against text in any letter case, '*' standing for any run of characters.
bool wildcardMatch(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.front() == '*')
        return wildcardMatch(pattern.substr(1), text) || (!text.empty() && wildcardMatch(pattern, text.substr(1)));
    return !text.empty() && asciiLower(pattern.front()) == asciiLower(text.front()) &&
           wildcardMatch(pattern.substr(1), text.substr(1));
}

} // namespace

std::optional<ProxyServer> parseProxyText(std::string_view text, std::int32_t defaultPort)
{
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string_view::npos) {
        if (!equalsNoCase(text.substr(0, schemeEnd), "http"))
            return std::nullopt;
        text.remove_prefix(schemeEnd + 3);
    }
    std::string_view authority = text.substr(0, text.find('/'));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1); // a login written into the address is never used nor kept
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    const bool hasPort = colon != std::string_view::npos && (close == std::string_view::npos || colon > close) &&
                         (authority.front() == '[' || authority.find(':') == colon);
    try {
        const HttpAddress parsed = parseHttpAddress("http://" + std::string(authority) +
                                                    (hasPort ? "" : ":" + std::to_string(defaultPort)) + "/");
        return ProxyServer{parsed.host, parsed.port};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

bool noProxyExempts(std::string_view noProxy, std::string_view host)
{
    if (noProxy == "*")
        return true;
    host = withoutBrackets(host);
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    const std::optional<IpAddress> address = parseIp(host);
    for (std::string_view entry : words(noProxy, ", \t")) {
        if (address) {
            if (inRange(*address, entry))
                return true;
            continue;
        }
        while (!entry.empty() && entry.front() == '.')
            entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == '.')
            entry.remove_suffix(1);
        if (entry.empty())
            continue;
        if (equalsNoCase(host, entry) || (endsWithNoCase(host, entry) && host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

std::optional<std::string> proxyForScheme(std::string_view list, std::string_view scheme)
{
    std::optional<std::string> forAll;
    for (const std::string_view entry : words(list, "; \t")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (!forAll)
                forAll = std::string(entry);
        } else if (equalsNoCase(entry.substr(0, equals), scheme) && equals + 1 < entry.size()) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return forAll;
}

bool bypassListExempts(std::string_view list, std::string_view host)
{
    host = withoutBrackets(host);
    for (std::string_view entry : words(list, "; \t,")) {
        if (equalsNoCase(entry, "<local>")) {
            if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos)
                return true;
            continue;
        }
        if (const std::size_t scheme = entry.find("://"); scheme != std::string_view::npos)
            entry.remove_prefix(scheme + 3);
        if (wildcardMatch(withoutBrackets(entry), host))
            return true;
    }
    return false;
}

} // namespace kestrun::net
