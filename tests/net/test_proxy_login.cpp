// A proxy that asks for a login: tinyproxy with a Basic login, asked once, refused, given up; and the proxy the
// environment names (curl's variables and rules)
#include "core/net/DownloadFile.h"
#include "core/net/SystemProxy.h"

#include "NetTestSupport.h"
#include "core/common/Log.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"

#include <gtest/gtest.h>
#include <optional>

using namespace kestrun;
using namespace kestrun::test;

namespace {

const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied";

// A server behind tinyproxy that wants ann's login; every fetch writes the run's log.
struct LoginProxy
{
    // The server answers every request with reply.
    explicit LoginProxy(const std::string& reply = ok)
        : server({{reply}}), base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str())
    {
        http.ProxyParams.ProxyServer = "127.0.0.1";
        http.ProxyParams.ProxyPort = proxy.port();
        log::open(dir / "run.log");
    }
    ~LoginProxy()
    {
        log::close();
    }
    // Answers the login questions with these passwords in turn (nullopt: Cancel), recording whether each came
    // after a refusal.
    void answer(std::vector<std::optional<std::string>> passwords)
    {
        http.OnProxyAuthorization = [this, passwords](net::TIdHTTP&, bool refused) {
            refusals.push_back(refused);
            const auto& password = passwords.at(refusals.size() - 1);
            return password ? std::optional(net::ProxyCredentials{"ann", SecretText(*password)}) : std::nullopt;
        };
    }
    void fetch(const std::string& name)
    {
        DownloadFile(http, name, dir / name);
    }

    ScriptedHttpServer server;
    TinyProxy proxy{{}, "ann", "s3cret"};
    ScopedEnv base;
    TempDir dir;
    net::TIdHTTP http;
    std::vector<bool> refusals;
};

} // namespace

TEST(ProxyLogin, ALoginIsAskedOnceAndGoesWithEveryLaterRequestToThatProxy)
{
    LoginProxy run;
    run.answer({"s3cret", "s3cret"});
    run.fetch("main.zip");
    run.fetch("upgrade.zip");
    EXPECT_EQ(run.refusals, std::vector<bool>{false});
    EXPECT_EQ(readFile(run.dir / "upgrade.zip"), "proxied");
    ASSERT_EQ(run.server.requests().size(), 2u);
    for (const std::string& request : run.server.requests())
        EXPECT_EQ(request.find("s3cret"), std::string::npos) << request;

    // another proxy never gets the login: it is asked for one of its own
    TinyProxy other({}, "ann", "s3cret");
    run.http.ProxyParams.ProxyPort = other.port();
    run.fetch("data.zip");
    EXPECT_EQ(run.refusals.size(), 2u);

    const std::string log = readFile(run.dir / "run.log");
    EXPECT_NE(log.find("Request: GET " + run.server.baseUrl() +
                       "main.zip HTTP/1.1 (through the proxy 127.0.0.1:" + std::to_string(run.proxy.port()) + ")"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Answer: HTTP/1.0 407 Proxy Authentication Required"), std::string::npos) << log;
    EXPECT_NE(log.find("asks for a login (offered: Basic)"), std::string::npos) << log;
    EXPECT_NE(log.find("main.zip HTTP/1.1 (through the proxy 127.0.0.1:" + std::to_string(run.proxy.port()) +
                       ", with the proxy login of ann)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Received 7 bytes in "), std::string::npos) << log;
    for (const char* secret : {"s3cret", "YW5uOnMzY3JldA", "Proxy-Authorization"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

TEST(ProxyLogin, AWrongLoginIsAskedAgainAndCancelEndsWithTheProxysRefusal)
{
    LoginProxy wrongThenRight;
    wrongThenRight.answer({"wrong", "s3cret"});
    wrongThenRight.fetch("main.zip");
    EXPECT_EQ(wrongThenRight.refusals, (std::vector<bool>{false, true}));
    EXPECT_EQ(readFile(wrongThenRight.dir / "main.zip"), "proxied");

    for (const auto& answers : {std::vector<std::optional<std::string>>{std::nullopt},
                                std::vector<std::optional<std::string>>{"wrong", std::nullopt}}) {
        LoginProxy cancelled;
        cancelled.answer(answers);
        WorkRecorder recorder(cancelled.http);
        // tinyproxy turns down a wrong login with 401
        const bool refused = answers.size() > 1;
        expectFailure<EIdHTTPProtocolException>([&] { cancelled.fetch("main.zip"); },
                                                refused ? "HTTP/1.0 401 Unauthorized"
                                                        : "HTTP/1.0 407 Proxy Authentication Required");
        EXPECT_EQ(cancelled.http.ResponseCode(), refused ? 401 : 407);
        EXPECT_EQ(cancelled.refusals.size(), answers.size());
        EXPECT_EQ(readFile(cancelled.dir / "main.zip"), "");
        EXPECT_EQ(cancelled.server.connectionCount(), 0u);
        EXPECT_TRUE(recorder.events().ends_with("E ")) << recorder.events(); // the refusal's page, dropped
    }

    LoginProxy nobodyAsked; // no question to ask: a 407 like any other refusal
    expectFailure<EIdHTTPProtocolException>([&] { nobodyAsked.fetch("main.zip"); },
                                            "HTTP/1.0 407 Proxy Authentication Required");
}

// A server behind the proxy that wants a login of its own: its 401 ends the fetch; the proxy's login is not asked
// again.
TEST(ProxyLogin, AServersOwnRefusalThroughTheProxyIsNotTheProxyRefusingTheLogin)
{
    LoginProxy run("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"velor\"\r\nContent-Length: 0\r\n\r\n");
    run.answer({"s3cret", "s3cret"});
    expectFailure<EIdHTTPProtocolException>([&] { run.fetch("main.zip"); }, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(run.refusals, std::vector<bool>{false});
    EXPECT_EQ(run.server.connectionCount(), 1u);
    // the next file goes with the same login, asked for nothing
    expectFailure<EIdHTTPProtocolException>([&] { run.fetch("upgrade.zip"); }, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(run.refusals.size(), 1u);
    EXPECT_EQ(readFile(run.dir / "run.log").find("refuses the login"), std::string::npos);
}

// A proxy that wants a login by another scheme than Basic is not asked about: its 407 stands.
TEST(ProxyLogin, OnlyABasicOfferIsAnswered)
{
    ScriptedHttpServer proxy({{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
                               "Proxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"}});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", "http://download.kestrun.example/velor07/");
    TempDir dir;
    net::TIdHTTP http;
    http.ProxyParams.ProxyServer = "127.0.0.1";
    http.ProxyParams.ProxyPort = proxy.port();
    bool asked = false;
    http.OnProxyAuthorization = [&](net::TIdHTTP&, bool) {
        asked = true;
        return std::optional<net::ProxyCredentials>();
    };
    expectFailure<EIdHTTPProtocolException>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); },
                                            "HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_FALSE(asked);
}

TEST(SystemProxy, TheEnvironmentNamesTheProxyAsCurlReadsIt)
{
    const char* const http = "http://download.kestrun.example/velor07/";
    const char* const https = "https://download.kestrun.example/velor07/";
    const char* const loopback = "http://127.0.0.1:8000/velor07/";
    const struct
    {
        std::vector<std::pair<const char*, const char*>> environment;
        const char* address;
        const char* server; // "": none
        std::int32_t port;
        const char* source;
    } cases[] = {
        {{}, http, "", 0, "no http_proxy, all_proxy or ALL_PROXY in the environment"},
        {{{"http_proxy", "http://proxy.example:3128/"}},
         http,
         "proxy.example",
         3128,
         "the environment variable http_proxy"},
        {{{"HTTP_PROXY", "proxy.example:8080"}},
         http,
         "",
         0,
         "no http_proxy, all_proxy or ALL_PROXY in the environment"},
        {{{"HTTP_PROXY", "upper:2"}, {"ALL_PROXY", "every:3"}}, http, "every", 3, "the environment variable ALL_PROXY"},
        {{{"all_proxy", "lower:1"}, {"ALL_PROXY", "upper:2"}}, https, "lower", 1, "the environment variable all_proxy"},
        {{{"https_proxy", "secure:2"}, {"all_proxy", "every:3"}},
         https,
         "secure",
         2,
         "the environment variable https_proxy"},
        {{{"http_proxy", "lower:1"}, {"HTTP_PROXY", "upper:2"}},
         http,
         "lower",
         1,
         "the environment variable http_proxy"},
        {{{"http_proxy", "proxy.example"}}, http, "proxy.example", 1080, "the environment variable http_proxy"},
        {{{"http_proxy", "http://ann:s3cret@proxy.example:3128"}},
         http,
         "proxy.example",
         3128,
         "the environment variable http_proxy"},
        {{{"http_proxy", "plain:1"}},
         https,
         "",
         0,
         "no https_proxy, HTTPS_PROXY, all_proxy or ALL_PROXY in the environment"},
        {{{"http_proxy", "plain:1"}, {"https_proxy", "secure:2"}},
         https,
         "secure",
         2,
         "the environment variable https_proxy"},
        {{{"HTTPS_PROXY", "secure:2"}}, https, "secure", 2, "the environment variable HTTPS_PROXY"},
        {{{"http_proxy", "proxy:1"}, {"no_proxy", "kestrun.example"}},
         http,
         "",
         0,
         "no_proxy exempts download.kestrun.example"},
        {{{"http_proxy", "proxy:1"}, {"NO_PROXY", "*"}}, http, "", 0, "NO_PROXY exempts download.kestrun.example"},
        {{{"http_proxy", "proxy:1"}, {"no_proxy", "other.example"}},
         http,
         "proxy",
         1,
         "the environment variable http_proxy"},
        {{{"http_proxy", "proxy:1"}}, loopback, "proxy", 1, "the environment variable http_proxy"},
        {{{"http_proxy", "proxy:1"}, {"no_proxy", "127.0.0.1"}}, loopback, "", 0, "no_proxy exempts 127.0.0.1"},
        {{{"http_proxy", "socks5://proxy:1080"}, {"all_proxy", "every:3"}},
         http,
         "",
         0,
         "no proxy: the scheme socks5:// of the environment variable http_proxy is not one this program can use "
         "(only http://)"},
        {{{"ALL_PROXY", "socks5h://ann:s3cret@proxy:1080"}},
         https,
         "",
         0,
         "no proxy: the scheme socks5h:// of the environment variable ALL_PROXY is not one this program can use "
         "(only http://)"},
        {{{"https_proxy", "https://proxy:443"}},
         https,
         "",
         0,
         "no proxy: the scheme https:// of the environment variable https_proxy is not one this program can use "
         "(only http://)"},
        {{{"http_proxy", "http://proxy:99999"}},
         http,
         "",
         0,
         "no proxy: the environment variable http_proxy names no HTTP proxy"},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScopedEnv>> environment;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            environment.push_back(std::make_unique<ScopedEnv>(name, nullptr));
        std::string trace = c.address;
        for (const auto& [name, value] : c.environment) {
            environment.push_back(std::make_unique<ScopedEnv>(name, value));
            trace += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(trace);
        const net::SystemProxy proxy = net::systemProxyFor(c.address);
        EXPECT_EQ(proxy.server, c.server);
        EXPECT_EQ(proxy.port, c.port);
        EXPECT_EQ(proxy.source, c.source);
    }
}
