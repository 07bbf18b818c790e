// The HTTP client's cookies
#include "core/net/CookieJar.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrun::net {

namespace {

// Takes in Set-Cookie values, keeps the cookies and builds the Cookie value for a request. store()
// starts from the request's own host and path, lets the attributes change them, and then adds,
// replaces or deletes a cookie. header() picks the cookies whose host, path, channel and expiry
// fit. Both put the host in small letters to match the stored domains and cut the clock to whole
// seconds. An expired cookie is left out of the header but stays in m_cookies, and in size(),
// until store() replaces or evicts it.
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string_view text)
{
    std::string result(text);
    // std::tolower is undefined for negative values, so the byte goes through unsigned char first.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isIpAddress(std::string_view host)
{
    return host.find(':') != std::string_view::npos ||
           (!host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos);
}

bool domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return !isIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (!requestPath.starts_with(cookiePath))
        return false;
    // "/docs" covers "/docs" and "/docs/a" but not "/docsold". The index is valid, because at that
    // point the request path is known to be the longer one.
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(std::string_view requestPath)
{
    const auto slash = requestPath.rfind('/');
    // "/a/b" gives "/a"; "/a" and a path that does not start with a slash both give "/".
    if (!requestPath.starts_with('/') || slash == 0 || slash == std::string_view::npos)
        return "/";
    return std::string(requestPath.substr(0, slash));
}

bool isDateDelimiter(char c)
{
    // The colon, 0x3A, is left out so that "08:49:37" stays one token, while the hyphen counts, so
    // "06-Nov-94" splits into three.
    return c == '\t' || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 1..maxDigits leading digits; the rest of the token must not start with a digit.
std::optional<int> leadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits,
                                 std::string_view* rest = nullptr)
{
    std::size_t count = 0;
    int value = 0;
    while (count < token.size() && std::isdigit(static_cast<unsigned char>(token[count]))) {
        // One digit too many refuses the token instead of cutting it, so "1994" is not taken for
        // day 19. It also keeps value within an int for the lengths used here.
        if (count == maxDigits)
            return std::nullopt;
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < minDigits)
        return std::nullopt;
    if (rest)
        *rest = token.substr(count);
    return value;
}

std::optional<std::array<int, 3>> parseTime(std::string_view token)
{
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string_view rest;
        const auto part = leadingNumber(token, 1, 2, &rest);
        // The first two numbers need a colon after them. The third may be followed by anything but
        // a digit, which leadingNumber() has already refused.
        if (!part || (i < 2 && !rest.starts_with(':')))
            return std::nullopt;
        parts[i] = *part;
        token = i < 2 ? rest.substr(1) : rest;
    }
    return parts;
}

std::optional<int> parseMonth(std::string_view token)
{
    static constexpr std::array<std::string_view, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return std::nullopt;
    // Three letters are enough, in any case: "Nov" and "NOVEMBER" both give 11.
    const std::string prefix = lowerCase(token.substr(0, 3));
    const auto found = std::find(months.begin(), months.end(), prefix);
    if (found == months.end())
        return std::nullopt;
    return static_cast<int>(found - months.begin()) + 1;
}

} // namespace

std::optional<CookieJar::Time> parseCookieDate(std::string_view text)
{
    std::optional<std::array<int, 3>> time;
    std::optional<int> day, month, year;
    while (!text.empty()) {
        const auto start = std::find_if_not(text.begin(), text.end(), isDateDelimiter);
        const auto end = std::find_if(start, text.end(), isDateDelimiter);
        const std::string_view token(start, static_cast<std::size_t>(end - start));
        text.remove_prefix(static_cast<std::size_t>(end - text.begin()));
        if (token.empty())
            continue;
        // Each token goes to the first field still empty that can read it; a failed attempt leaves
        // the field empty for a later token. In "Sun, 06 Nov 1994 08:49:37 GMT", "Sun" fits
        // nothing, "06" becomes the day, "Nov" the month, "1994" the year, and the time comes
        // last.
        if (!time && (time = parseTime(token)))
            continue;
        if (!day && (day = leadingNumber(token, 1, 2)))
            continue;
        if (!month && (month = parseMonth(token)))
            continue;
        if (!year)
            year = leadingNumber(token, 2, 4);
    }
    if (!time || !day || !month || !year)
        return std::nullopt;
    // Two-digit years are widened: 94 becomes 1994, 70 becomes 1970 and 69 becomes 2069. A
    // three-digit year stays as it is and fails the range test below.
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99)
        fullYear += 1900;
    else if (fullYear <= 69)
        fullYear += 2000;
    const auto& [hour, minute, second] = *time;
    if (*day < 1 || *day > 31 || fullYear < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(fullYear),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // The test above lets 31 April through. Without this one the conversion to days would carry it
    // over to 1 May.
    if (!date.ok())
        return std::nullopt;
    return CookieJar::Time(std::chrono::sys_days(date)) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

// A refused cookie returns before the search for an earlier one of the same identity, so that one
// stays as it was.
void CookieJar::store(std::string_view setCookie, std::string_view host, std::string_view path, bool secure,
                      Clock::time_point clockNow)
{
    const Time now = std::chrono::floor<std::chrono::seconds>(clockNow);
    std::string_view rest = setCookie;
    const std::string_view pair = rest.substr(0, rest.find(';'));
    rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view();
    const auto equals = pair.find('=');
    // The name must not be empty but the value may be: "a=" is accepted, "=b" and "a" are ignored.
    if (equals == std::string_view::npos || trim(pair.substr(0, equals)).empty())
        return;

    Cookie cookie;
    cookie.name = trim(pair.substr(0, equals));
    cookie.value = trim(pair.substr(equals + 1));
    // name and value go back into a request header: a control character there (a bare CR) could end the
    // line early for some peers, so such a cookie is ignored
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (std::any_of(cookie.name.begin(), cookie.name.end(), control) ||
        std::any_of(cookie.value.begin(), cookie.value.end(), control))
        return;
    // These defaults come from the request and hold unless a Domain or Path attribute replaces
    // them below.
    cookie.domain = lowerCase(host);
    cookie.path = defaultPath(path);
    std::optional<Time> maxAgeExpiry;
    while (!rest.empty()) {
        const std::string_view attribute = rest.substr(0, rest.find(';'));
        rest = attribute.size() < rest.size() ? rest.substr(attribute.size() + 1) : std::string_view();
        const auto eq = attribute.find('=');
        const std::string name = lowerCase(trim(attribute.substr(0, eq)));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trim(attribute.substr(eq + 1));
        if (name == "secure") {
            if (!secure)
                return; // plain HTTP may not set what only a secure channel may read
            cookie.secureOnly = true;
        } else if (name == "domain" && !value.empty()) {
            std::string domain = lowerCase(value.starts_with('.') ? value.substr(1) : value);
            // The sending host must lie within the domain it names: "a.example.com" may set a
            // cookie for "example.com" but not for "b.example.com".
            if (!domainMatches(cookie.domain, domain))
                return;
            cookie.domain = std::move(domain);
            cookie.hostOnly = false;
        } else if (name == "path" && value.starts_with('/')) {
            cookie.path = value;
        } else if (name == "expires" && !maxAgeExpiry) {
            // A date that cannot be read leaves the expiry unchanged, and the cookie is still
            // accepted.
            if (const auto when = parseCookieDate(value))
                cookie.expires = when;
        } else if (name == "max-age" && !value.empty()) {
            const bool negative = value.starts_with('-');
            const std::string_view digits = negative ? value.substr(1) : value;
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            // Longer numbers are capped before the conversion, so std::stoll cannot overflow; the
            // cap is the greatest ten-digit number.
            const long long seconds = digits.size() > 10 ? 9999999999LL : std::stoll(std::string(digits));
            // Zero and negative ages become the earliest time there is, so the expiry test below
            // treats the cookie as already over.
            maxAgeExpiry = (negative || seconds == 0) ? Time::min() : now + std::chrono::seconds(seconds);
        }
    }
    // Applied after the loop, so Max-Age wins over Expires in whichever order they came.
    if (maxAgeExpiry)
        cookie.expires = maxAgeExpiry;

    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& stored) {
        return stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path;
    });
    if (same != m_cookies.end()) {
        // A replacement keeps the old serial number, and with it its place in the order of
        // header() and its turn for eviction.
        cookie.created = same->created;
        m_cookies.erase(same);
    } else {
        cookie.created = ++m_serial;
    }
    // This stands after the erase above, so a server deletes a cookie by sending it again with a
    // past expiry.
    if (cookie.expires && *cookie.expires <= now)
        return;
    // The cookie with the lowest serial number makes room. A replaced cookie is already gone by
    // now, so replacing one in a full jar pushes out no other.
    if (m_cookies.size() >= maxCookies)
        m_cookies.erase(std::min_element(m_cookies.begin(), m_cookies.end(),
                                         [](const Cookie& a, const Cookie& b) { return a.created < b.created; }));
    m_cookies.push_back(std::move(cookie));
}

std::string CookieJar::header(std::string_view host, std::string_view path, bool secure,
                              Clock::time_point clockNow) const
{
    const Time now = std::chrono::floor<std::chrono::seconds>(clockNow);
    const std::string lowerHost = lowerCase(host);
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : m_cookies) {
        // A host-only cookie needs the exact host; others also go to hosts below their domain.
        const bool hostOk = cookie.hostOnly ? lowerHost == cookie.domain : domainMatches(lowerHost, cookie.domain);
        if (hostOk && pathMatches(path, cookie.path) && (secure || !cookie.secureOnly) &&
            !(cookie.expires && *cookie.expires <= now))
            matching.push_back(&cookie);
    }
    // Longer paths come first, so a cookie for "/a/b" precedes one for "/a". Among equal lengths
    // the older cookie leads.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size() : a->created < b->created;
    });
    std::string result;
    for (const Cookie* cookie : matching) {
        if (!result.empty())
            result += "; ";
        result += cookie->name + "=" + cookie->value;
    }
    return result;
}

std::size_t CookieJar::size() const
{
    return m_cookies.size();
}

} // namespace kestrun::net
