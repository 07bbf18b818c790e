// The client against real servers: tinyproxy in between, and the static servers other tests rely on
#include "core/net/DownloadFile.h"

#include "NetTestSupport.h"
#include "support/ScriptedHttpServer.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::test;

TEST(Proxy, FetchGoesThroughARealProxyWithTheWholeAddress)
{
    ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied"}});
    TinyProxy proxy;
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    TempDir dir;
    net::TIdHTTP http;
    http.ProxyParams.ProxyServer = "127.0.0.1";
    http.ProxyParams.ProxyPort = proxy.port() + 65536; // only the low 16 bits are the port
    DownloadFile(http, "main.zip", dir / "main.zip");

    EXPECT_EQ(readFile(dir / "main.zip"), "proxied");
    EXPECT_NE(proxy.log().find("GET " + server.baseUrl() + "main.zip HTTP/1.1"), std::string::npos) << proxy.log();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET /velor07/main.zip HTTP/1.1\r\n")) << server.requests()[0];
}

TEST(Proxy, AProxyThatCannotReachTheServerAnswersWithAnError)
{
    TinyProxy proxy;
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/velor07/";
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", unreachable.c_str());
    TempDir dir;
    net::TIdHTTP http;
    http.ProxyParams.ProxyServer = "127.0.0.1";
    http.ProxyParams.ProxyPort = proxy.port();
    try {
        DownloadFile(http, "main.zip", dir / "main.zip");
        ADD_FAILURE() << "the fetch succeeded";
    } catch (const EIdHTTPProtocolException& error) {
        EXPECT_EQ(error.errorCode(), 500);
        EXPECT_EQ(error.message(), http.ResponseText());
    }
    EXPECT_EQ(readFile(dir / "main.zip"), "");
}

TEST(StaticHttpServer, ServesAFolderForEveryEngine)
{
    TempDir root;
    const std::string content(100000, 'z');
    writeFile(root / "velor07/main.zip", content);
    for (const auto engine : {StaticHttpServer::Engine::Python, StaticHttpServer::Engine::Busybox}) {
        StaticHttpServer server(root.path(), engine);
        ScopedEnv base("KESTRUN_DOWNLOAD_BASE", (server.baseUrl() + "velor07/").c_str());
        TempDir dir;
        net::TIdHTTP http;
        DownloadFile(http, "main.zip", dir / "main.zip");
        EXPECT_EQ(readFile(dir / "main.zip"), content);
        expectFailure<EIdHTTPProtocolException>([&] { DownloadFile(http, "missing.zip", dir / "missing.zip"); },
                                                http.ResponseText());
        EXPECT_EQ(http.ResponseCode(), 404);
    }
}
