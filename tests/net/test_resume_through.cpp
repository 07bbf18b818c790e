// A cut download continued through the real proxy (tinyproxy) and over TLS (a scripted server with a certificate of
// the test authority)
#include "core/net/DownloadFile.h"

#include "ResumeTestSupport.h"
#include "support/ScriptedHttpServer.h"
#include "support/ServerTls.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TinyProxy.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::test;

namespace {

const std::string file = patternedBytes(300000);
const std::string tag = "ETag: \"p1\"\r\n";

// The second request asked for the rest of the file, if it is still the version the first answer named.
void expectContinued(const ScriptedHttpServer& server)
{
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("\r\nRange: bytes=120000-\r\n"), std::string::npos) << requests[1];
    EXPECT_NE(requests[1].find("\r\nIf-Range: \"p1\"\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(bodyBytesSent(server, file.size()), file.size());
}

} // namespace

TEST(ResumeThrough, TheRealProxyCarriesTheRangeAndTheRest)
{
    ScriptedHttpServer server({fileReply(file, tag, true, 120000), fileReply(file, tag, true)});
    TinyProxy proxy;
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    TempDir dir;
    net::TIdHTTP http;
    http.Retry.waitScale = 0;
    http.ProxyParams.ProxyServer = "127.0.0.1";
    http.ProxyParams.ProxyPort = proxy.port();
    DownloadFile(http, "main.zip", dir / "main.zip");
    EXPECT_TRUE(readFile(dir / "main.zip") == file);
    expectContinued(server);
    EXPECT_NE(proxy.log().find("GET " + server.baseUrl() + "main.zip"), std::string::npos) << proxy.log();
}

TEST(ResumeThrough, ATlsConnectionCutWithoutItsCloseIsContinuedOverTls)
{
    ScriptedHttpServer server(
        {fileReply(file, tag, true, 120000, ScriptedReply::End::Cut), fileReply(file, tag, true)},
        std::make_shared<ServerTls>(TestCertificates::shared()->certificateFile(TestCertificates::Kind::Good),
                                    TestCertificates::shared()->keyFile()));
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    ScopedEnv trust("SSL_CERT_FILE", TestCertificates::shared()->authorityFile().c_str());
    TempDir dir;
    net::TIdHTTP http;
    http.Retry.waitScale = 0;
    RecordingObserver observer;
    DownloadFile(http, "main.zip", dir / "main.zip", &observer);
    EXPECT_TRUE(readFile(dir / "main.zip") == file);
    EXPECT_EQ(observer.events, "R A F300000 ");
    expectContinued(server);
}
