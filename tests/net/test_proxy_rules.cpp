// How systems write their proxies, and the proxy login's pieces: tables of the cases each rule decides
#include "core/net/ProxyLogin.h"
#include "core/net/ProxyRules.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::net;

TEST(ProxyRules, ProxyTextsGiveHostAndPort)
{
    const struct
    {
        const char* text;
        const char* host; // nullptr: no proxy
        std::int32_t port;
    } cases[] = {
        {"http://proxy.example:3128/", "proxy.example", 3128},
        {"HTTP://Proxy.Example:8080", "Proxy.Example", 8080},
        {"proxy.example:3128", "proxy.example", 3128},
        {"proxy.example", "proxy.example", 1080},
        {"http://ann:s3cret@proxy.example:3128", "proxy.example", 3128},
        {"ann:s3cret@10.0.0.1", "10.0.0.1", 1080},
        {"[::1]:8080", "::1", 8080},
        {"[fe80::1]", "fe80::1", 1080},
        {"socks5://proxy.example:1080", nullptr, 0},
        {"https://proxy.example:443", nullptr, 0},
        {"proxy.example:99999", nullptr, 0},
        {"proxy.example:port", nullptr, 0},
        {"", nullptr, 0},
        {"http://", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto proxy = parseProxyText(c.text, 1080);
        ASSERT_EQ(proxy.has_value(), c.host != nullptr);
        if (proxy) {
            EXPECT_EQ(proxy->host, c.host);
            EXPECT_EQ(proxy->port, c.port);
        }
    }
}

TEST(ProxyRules, NoProxyExemptsAsCurlDoes)
{
    const struct
    {
        const char* noProxy;
        const char* host;
        bool exempt;
    } cases[] = {
        {"", "download.kestrun.example", false},
        {"*", "download.kestrun.example", true},
        {"*", "127.0.0.1", true},
        {"kestrun.example", "download.kestrun.example", true},
        {".kestrun.example", "download.kestrun.example", true},
        {".kestrun.example", "kestrun.example", true},
        {"kestrun.example.", "download.kestrun.example.", true},
        {"KESTRUN.example", "Download.Kestrun.Example", true},
        {"trun.example", "download.kestrun.example", false},
        {"other.example, kestrun.example", "download.kestrun.example", true},
        {"other.example kestrun.example", "download.kestrun.example", true},
        {"download.kestrun.example.org", "download.kestrun.example", false},
        {"*.kestrun.example", "download.kestrun.example", false}, // no wildcards but the lone "*"
        {"localhost", "127.0.0.1", false},                        // loopback is exempt only when named
        {"", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.0.0.1", true},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"192.168.1.0/24", "192.168.1.77", true},
        {"192.168.1.0/24", "192.168.2.77", false},
        {"127.0.0.1", "127.0.0.10", false},
        {"::1", "::1", true},
        {"[::1]", "::1", true},
        {"::1", "[::1]", true},
        {"fe80::/10", "fe80::1:2", true},
        {"fe80::/10", "fec0::1", false},
        {"::ffff:10.0.0.0/104", "::ffff:10.1.2.3", true},
        {"127.0.0.1", "::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.noProxy) + " / " + c.host);
        EXPECT_EQ(noProxyExempts(c.noProxy, c.host), c.exempt);
    }
}

TEST(ProxyRules, WindowsProxyListsPerScheme)
{
    const struct
    {
        const char* list;
        const char* scheme;
        const char* proxy; // nullptr: none
    } cases[] = {
        {"proxy:8080", "http", "proxy:8080"},
        {"proxy:8080", "https", "proxy:8080"},
        {"http=web:80;https=secure:443", "http", "web:80"},
        {"http=web:80;https=secure:443", "https", "secure:443"},
        {"HTTPS=secure:443", "https", "secure:443"},
        {"http=web:80", "https", nullptr},
        {"ftp=files:21;all:3128", "https", "all:3128"},
        {"http=http://web:80; https=secure:443", "http", "http://web:80"},
        {"", "http", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.scheme);
        const auto proxy = proxyForScheme(c.list, c.scheme);
        ASSERT_EQ(proxy.has_value(), c.proxy != nullptr);
        if (proxy) {
            EXPECT_EQ(*proxy, c.proxy);
        }
    }
}

TEST(ProxyRules, WindowsBypassLists)
{
    const struct
    {
        const char* list;
        const char* host;
        bool exempt;
    } cases[] = {
        {"<local>", "intranet", true},
        {"<local>", "download.kestrun.example", false},
        {"<local>", "127.0.0.1", false},
        {"*.kestrun.example", "download.kestrun.example", true},
        {"*.kestrun.example", "kestrun.example", false},
        {"*.example;<local>", "Download.Kestrun.EXAMPLE", true},
        {"10.*", "10.1.2.3", true},
        {"10.*", "110.1.2.3", false},
        {"127.0.0.1; localhost", "localhost", true},
        {"http://download.kestrun.example", "download.kestrun.example", true},
        {"download", "download.kestrun.example", false},
        {"", "download.kestrun.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(bypassListExempts(c.list, c.host), c.exempt);
    }
}

TEST(ProxyLogin, TheSchemesAProxyOffers)
{
    const struct
    {
        const char* challenges;
        std::vector<std::string> schemes;
        bool basic;
    } cases[] = {
        {"Basic realm=\"Tinyproxy\"", {"Basic"}, true},
        {"basic realm=x", {"basic"}, true},
        {"Negotiate, NTLM", {"Negotiate", "NTLM"}, false},
        {"Negotiate abc==, Basic realm=\"a, b\", charset=\"UTF-8\"", {"Negotiate", "Basic"}, true},
        {"Digest realm=\"x\", nonce=\"1,2\", qop=\"auth\"", {"Digest"}, false},
        {"Bearer realm = \"x\"", {"Bearer"}, false},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challenges);
        EXPECT_EQ(challengeSchemes(c.challenges), c.schemes);
        EXPECT_EQ(offersBasic(c.challenges), c.basic);
    }
}

TEST(ProxyLogin, TheBasicAnswerIsBase64OfUserColonPassword)
{
    const struct
    {
        const char* user;
        const char* password;
        const char* header;
    } cases[] = {
        {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}, // RFC 7617's example
        {"test", "123\xC2\xA3", "Basic dGVzdDoxMjPCow=="},                // UTF-8, RFC 7617
        {"a", "", "Basic YTo="},
        {"ab", "c", "Basic YWI6Yw=="},
    };
    for (const auto& c : cases) {
        const ProxyCredentials login{c.user, SecretText(c.password)};
        EXPECT_EQ(basicAuthorization(login).view(), c.header) << c.user;
    }
}
