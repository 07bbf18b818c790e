// The system's proxy on Windows: the user's Internet settings written to the registry as Windows writes them, read
// through WinHTTP, and the Proxy page's fields as the window then shows them
#include "InternetSettings.h"
#include "OpenWindow.h"
#include "core/net/SystemProxy.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "win32/EditControls.h"

#include <gtest/gtest.h>

using namespace kestrun;

namespace {

// The Proxy page of a new window, reached with Next as a user does, read back through window messages.
struct ProxyPage
{
    bool use;
    std::string server;
    std::string port;
};

ProxyPage proxyPageShown()
{
    const test::OpenWindow window;
    for (int i = 0; i < 2; ++i)
        SendMessageW(window->control("btNEXT"), BM_CLICK, 0, 0);
    return {SendMessageW(window->control("PROXY_USE"), BM_GETCHECK, 0, 0) == BST_CHECKED,
            win32::windowText(window->control("PROXY_SERVER")), win32::windowText(window->control("PROXY_POORT"))};
}

} // namespace

TEST(SystemProxyWin, TheInternetSettingsFillTheProxyPage)
{
    const char* const http = "http://download.kestrun.example/velor07/";
    const char* const https = "https://download.kestrun.example/velor07/";
    const struct
    {
        const char* what;
        const char* proxy;
        const char* bypass;
        const char* address;
        const char* server; // "": none
        std::int32_t port;
        const char* source;
    } cases[] = {
        {"manual", "127.0.0.1:3128", "", http, "127.0.0.1", 3128, "the manual proxy of the Internet settings"},
        {"manual without a port", "proxy.lan", "", http, "proxy.lan", 80, "the manual proxy of the Internet settings"},
        {"per scheme, http", "http=web.lan:8080;https=secure.lan:8443", "", http, "web.lan", 8080,
         "the manual proxy of the Internet settings"},
        {"per scheme, https", "http=web.lan:8080;https=secure.lan:8443", "", https, "secure.lan", 8443,
         "the manual proxy of the Internet settings"},
        {"per scheme, none for https", "http=web.lan:8080", "", https, "", 0,
         "the manual proxy of the Internet settings names no proxy for https"},
        {"bypassed by name", "127.0.0.1:3128", "*.kestrun.example;<local>", http, "", 0,
         "the bypass list of the Internet settings exempts download.kestrun.example"},
        {"bypassed as a local name", "127.0.0.1:3128", "<local>", "http://download/velor07/", "", 0,
         "the bypass list of the Internet settings exempts download"},
        {"not bypassed", "127.0.0.1:3128", "<local>;*.example.org", http, "127.0.0.1", 3128,
         "the manual proxy of the Internet settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::InternetSettings settings(c.proxy, c.bypass);
        const test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", c.address);
        const net::SystemProxy found = net::systemProxyFor(c.address);
        EXPECT_EQ(found.server, c.server);
        EXPECT_EQ(found.port, c.port);
        EXPECT_EQ(found.source, c.source);
        const ProxyPage shown = proxyPageShown();
        EXPECT_EQ(shown.use, *c.server != '\0');
        EXPECT_EQ(shown.server, c.server);
        EXPECT_EQ(shown.port, *c.server ? std::to_string(c.port) : "0");
    }
}

// An auto-config script, fetched through WinHTTP and run for the download address, comes before the manual proxy.
TEST(SystemProxyWin, AnAutoConfigScriptAnswersForTheAddress)
{
    test::ScriptedHttpServer script({{"HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                                      "Connection: close\r\n\r\n"
                                      "function FindProxyForURL(url, host) {\n"
                                      "  if (shExpMatch(host, \"*.kestrun.example\")) return \"PROXY pac.lan:8181\";\n"
                                      "  return \"DIRECT\";\n}\n"}});
    const std::string scriptAddress = "http://127.0.0.1:" + std::to_string(script.port()) + "/proxy.pac";
    const test::InternetSettings settings("manual.lan:3128", "", scriptAddress);
    const net::SystemProxy found = net::systemProxyFor("http://download.kestrun.example/velor07/");
    EXPECT_EQ(found.server, "pac.lan");
    EXPECT_EQ(found.port, 8181);
    EXPECT_EQ(found.source, "the auto-config script " + scriptAddress + " of the Internet settings");
    const net::SystemProxy direct = net::systemProxyFor("http://elsewhere.example.org/velor07/");
    EXPECT_EQ(direct.server, "");
    EXPECT_EQ(direct.source, "the auto-config script " + scriptAddress + " of the Internet settings answers DIRECT");
}
