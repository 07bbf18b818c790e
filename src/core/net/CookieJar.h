// The HTTP client's cookies: kept in memory for the run, sent back to the addresses they match
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::net {

class CookieJar
{
public:
    using Clock = std::chrono::system_clock;
    // Expiry times are kept in whole seconds, so that dates up to the year 9999 and any Max-Age fit.
    using Time = std::chrono::sys_seconds;
    // The jar keeps at most this many cookies; a new one pushes out the oldest.
    static constexpr std::size_t maxCookies = 300;

    // Takes the cookie of one "Set-Cookie" value received from host for a request of path, over TLS when secure.
    // Understands Domain, Path, Secure, Expires and Max-Age; ignores a cookie for another domain and one marked
    // Secure that came over plain HTTP, and removes a stored one that the value expires.
    void store(std::string_view setCookie, std::string_view host, std::string_view path, bool secure,
               Clock::time_point now = Clock::now());
    // The "Cookie" header value for a request of path on host, over TLS when secure ("a=1; b=2"); empty when no
    // cookie matches. A cookie marked Secure goes only with a secure request.
    std::string header(std::string_view host, std::string_view path, bool secure,
                       Clock::time_point now = Clock::now()) const;
    std::size_t size() const;

private:
    struct Cookie
    {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        bool hostOnly = true;
        bool secureOnly = false;
        std::optional<Time> expires;
        std::uint64_t created = 0;
    };

    std::vector<Cookie> m_cookies;
    std::uint64_t m_serial = 0;
};

// The time of a cookie date ("Wed, 21 Oct 2015 07:28:00 GMT" and its older forms); nothing when invalid.
std::optional<CookieJar::Time> parseCookieDate(std::string_view text);

} // namespace kestrun::net
