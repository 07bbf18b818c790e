// The system's proxy from the user's Internet settings, through WinHTTP
#include "core/net/SystemProxy.h"

#include "core/net/BoundedWork.h"
#include "core/net/HttpAddress.h"
#include "core/net/ProxyRules.h"
#include "core/platform/WideText.h"

#include <optional>
#include <windows.h>
#include <winhttp.h>

namespace kestrun::net {

namespace {

constexpr std::int32_t kWindowsProxyPort = 80; // the Internet settings' port for a proxy written without one
constexpr int kAutoProxyTimeoutMs = 3000;      // for fetching an auto-config script
constexpr int kAutoProxyWaitMs = 4000;         // the longest the window waits for auto-detection or a script

// The user's Internet settings; the strings WinHTTP hands out are freed with them.
struct InternetSettings
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    bool read = false;

    InternetSettings() : read(WinHttpGetIEProxyConfigForCurrentUser(&config) != FALSE)
    {
    }
    ~InternetSettings()
    {
        for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
            if (text)
                GlobalFree(text);
    }
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;
};

std::string text(LPCWSTR wide)
{
    return wide ? platform::narrow(wide) : std::string();
}

// The proxy a Windows proxy list names for target, described by source; no proxy when it names none.
SystemProxy fromList(const std::string& list, const HttpAddress& target, const std::string& source)
{
    const auto entry = proxyForScheme(list, target.secure ? "https" : "http");
    if (!entry)
        return {"", 0, source + " names no proxy for " + (target.secure ? "https" : "http")};
    const auto proxy = parseProxyText(*entry, kWindowsProxyPort);
    if (!proxy)
        return {"", 0, source + " names no HTTP proxy"};
    return {proxy->host, proxy->port, source};
}

// What auto-detection or an auto-config script is asked for.
struct AutomaticQuery
{
    std::string address;
    HttpAddress target;
    bool autoDetect = false;
    std::wstring configUrl; // empty: none
};

// What an auto-config script, or auto-detection, answers for the address; nullopt when it gives no answer.
std::optional<SystemProxy> automaticProxy(const AutomaticQuery& query)
{
    HINTERNET session = WinHttpOpen(L"Kestrun 07 Setup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return std::nullopt;
    WinHttpSetTimeouts(session, kAutoProxyTimeoutMs, kAutoProxyTimeoutMs, kAutoProxyTimeoutMs, kAutoProxyTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    if (query.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!query.configUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = query.configUrl.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    const bool answered =
        WinHttpGetProxyForUrl(session, platform::widen(query.address).c_str(), &options, &info) != FALSE;
    WinHttpCloseHandle(session);
    if (!answered)
        return std::nullopt;
    const std::string list = text(info.lpszProxy);
    for (LPWSTR allocated : {info.lpszProxy, info.lpszProxyBypass})
        if (allocated)
            GlobalFree(allocated);
    const std::string source = !query.configUrl.empty()
                                   ? "the auto-config script " + text(query.configUrl.c_str()) + " of the Internet settings"
                                   : "auto-detection (WPAD) of the Internet settings";
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || list.empty())
        return SystemProxy{"", 0, source + " answers DIRECT"};
    return fromList(list, query.target, source);
}

// automaticProxy on a thread of its own, waited for at most kAutoProxyWaitMs, so that the window never hangs on a
// network that does not answer; nullopt when no answer came in time.
std::optional<SystemProxy> automaticProxyWithin(AutomaticQuery query)
{
    auto answer = runWithin<std::optional<SystemProxy>>([query = std::move(query)] { return automaticProxy(query); },
                                                        kAutoProxyWaitMs, nullptr);
    return answer ? *answer : std::nullopt;
}

} // namespace

SystemProxy platformProxyFor(const HttpAddress& target, const std::string& address)
{
    const InternetSettings settings;
    if (!settings.read)
        return {"", 0, "no proxy: the Internet settings cannot be read"};
    const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config = settings.config;
    std::string tried; // what gave no answer before the manual settings are read
    if (config.fAutoDetect || config.lpszAutoConfigUrl) {
        AutomaticQuery query{address, target, config.fAutoDetect != FALSE,
                             config.lpszAutoConfigUrl ? std::wstring(config.lpszAutoConfigUrl) : std::wstring()};
        if (auto found = automaticProxyWithin(std::move(query)))
            return *found;
        tried =
            config.lpszAutoConfigUrl ? "the auto-config script gives no answer; " : "auto-detection finds nothing; ";
    }
    if (!config.lpszProxy)
        return {"", 0, tried + "the Internet settings name no proxy"};
    if (config.lpszProxyBypass && bypassListExempts(text(config.lpszProxyBypass), target.host))
        return {"", 0, "the bypass list of the Internet settings exempts " + target.host};
    return fromList(text(config.lpszProxy), target, "the manual proxy of the Internet settings");
}

} // namespace kestrun::net
