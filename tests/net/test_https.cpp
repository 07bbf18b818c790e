// https:// addresses: the same client through TLS, with the certificate checked; loopback TLS servers with an
// authority made at test time, and tinyproxy's CONNECT tunnels
#include "core/net/DownloadFile.h"
#include "core/net/TlsStream.h"

#include "NetTestSupport.h"
#include "core/i18n/MessageLookup.h"
#include "support/MessageCatalogues.h"
#include "support/ScriptedHttpServer.h"
#include "support/ServerTls.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TinyProxy.h"
#include "support/TlsStaticServer.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kestrun;
using namespace kestrun::test;
using End = ScriptedReply::End;
using Kind = TestCertificates::Kind;

namespace {

// A scripted TLS server with a certificate of kind, and a client that trusts the test authority.
struct SecureDownload
{
    explicit SecureDownload(std::vector<ScriptedReply> replies, Kind kind = Kind::Good, bool tooOld = false)
        : server(std::move(replies), std::make_shared<ServerTls>(TestCertificates::shared()->certificateFile(kind),
                                                                 TestCertificates::shared()->keyFile(), tooOld)),
          base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str()),
          trust("SSL_CERT_FILE", TestCertificates::shared()->authorityFile().c_str())
    {
        http.ReadTimeout = 5000;
        http.ConnectTimeout = 5000;
    }
    void fetch()
    {
        DownloadFile(http, "main.zip", dir / "main.zip");
    }

    ScriptedHttpServer server;
    ScopedEnv base;
    ScopedEnv trust;
    TempDir dir;
    net::TIdHTTP http;
};

const std::string hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

} // namespace

TEST(Https, TheFilesOfAStaticServerArriveWhole)
{
    TempDir root;
    const std::vector<std::pair<std::string, std::string>> files{
        {"DelZip179.dll", std::string(70000, 'd')},
        {"main.zip", std::string(1 << 20, 'm') + "end"},
        {"upgrade.zip", ""},
        {"data.zip", "data"},
    };
    for (const auto& [name, content] : files)
        writeFile(root / ("velor07/" + name), content);
    TlsStaticServer server(root.path(), TestCertificates::shared(), Kind::Good);
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", (server.baseUrl() + "velor07/").c_str());
    ScopedEnv trust("SSL_CERT_FILE", server.certificates().authorityFile().c_str());
    TempDir dir;
    for (const auto& [name, content] : files) {
        net::TIdHTTP http;
        WorkRecorder recorder(http);
        DownloadFile(http, name, dir / name);
        EXPECT_EQ(readFile(dir / name), content) << name;
        EXPECT_EQ(http.ResponseCode(), 200);
        const std::string announced = content.empty() ? "" : "B" + std::to_string(content.size()) + " ";
        EXPECT_TRUE(recorder.events().starts_with(announced)) << recorder.events();
    }
    net::TIdHTTP http;
    expectFailure<EIdHTTPProtocolException>([&] { DownloadFile(http, "missing.zip", dir / "missing.zip"); },
                                            http.ResponseText());
    EXPECT_EQ(http.ResponseCode(), 404);
}

TEST(Https, TheSameRequestBytesAndOutcomesAsOverPlainHttp)
{
    SecureDownload download({{hello}, {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}});
    WorkRecorder recorder(download.http);
    download.fetch();
    EXPECT_EQ(readFile(download.dir / "main.zip"), "hello");
    EXPECT_EQ(recorder.events(), "B5 W5 E ");
    expectFailure<EIdHTTPProtocolException>([&] { download.fetch(); }, "HTTP/1.1 404 Not Found");
    ASSERT_EQ(download.server.requests().size(), 2u);
    EXPECT_EQ(download.server.requests()[0],
              requestBytes("/velor07/main.zip", "127.0.0.1:" + std::to_string(download.server.port())));
}

TEST(Https, CookiesMarkedSecureGoBackOverTls)
{
    SecureDownload download(
        {{"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Secure; Path=/velor07\r\nContent-Length: 0\r\n\r\n"}});
    download.fetch();
    download.fetch();
    ASSERT_EQ(download.server.requests().size(), 2u);
    EXPECT_TRUE(download.server.requests()[1].ends_with("Cookie: sid=abc\r\n\r\n")) << download.server.requests()[1];
}

TEST(Https, ACertificateOrServerThatCannotBeTrustedFailsNamingTheHost)
{
    const struct
    {
        Kind kind;
        bool trustTheAuthority;
        bool tooOld;
        std::string message;
    } cases[] = {
        {Kind::UnknownAuthority, true, false, "The certificate of 127.0.0.1 is not from a trusted authority."},
        {Kind::Good, false, false, "The certificate of 127.0.0.1 is not from a trusted authority."},
        {Kind::WrongHost, true, false, "The certificate of 127.0.0.1 is issued for another host name."},
        {Kind::Expired, true, false, "The certificate of 127.0.0.1 has expired or is not yet valid."},
        {Kind::Good, true, true, "The secure connection (TLS) to 127.0.0.1 failed."},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.message);
        SecureDownload download({{hello}}, expected.kind, expected.tooOld);
        // the system's own roots only: the test authority is not among them
        ScopedEnv systemRoots("SSL_CERT_FILE", expected.trustTheAuthority
                                                   ? TestCertificates::shared()->authorityFile().c_str()
                                                   : nullptr);
        expectFailure<EIdTLSError>([&] { download.fetch(); }, expected.message);
        EXPECT_EQ(readFile(download.dir / "main.zip"), "");
        ASSERT_EQ(download.server.requests().size(), 1u);
        EXPECT_EQ(download.server.requests()[0], ""); // no request left the client
    }
}

TEST(Https, PlainHttpOnTheTlsPortIsToldApart)
{
    ScriptedHttpServer plain(
        {{"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", End::Close, 0, true}});
    const std::string address = "https://127.0.0.1:" + std::to_string(plain.port()) + "/velor07/";
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", address.c_str());
    TempDir dir;
    net::TIdHTTP http;
    expectFailure<EIdTLSError>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); },
                               "The server 127.0.0.1 answered without TLS (plain HTTP).");
    EXPECT_EQ(readFile(dir / "main.zip"), "");
}

TEST(Https, TlsClosedMidBodyFailsAndKeepsWhatArrived)
{
    const std::string announced = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789";
    const std::string untilClose = "HTTP/1.1 200 OK\r\n\r\n0123456789";
    const std::vector<std::tuple<ScriptedReply, std::string>> cases{
        {{announced, End::Close}, "Connection Closed Gracefully."},
        {{announced, End::Cut}, "Connection Closed Gracefully."},
        // without a length only the server's TLS close ends a body: a bare close may be anybody's cut
        {{untilClose, End::Cut}, "Connection Closed Gracefully."},
        {{untilClose, End::Close}, ""},
        // a reset may drop what the system had received: only the bytes that reached the file stay
        {{announced, End::Reset}, "Socket Error # 10054\r\nConnection reset by peer."},
    };
    for (const auto& [reply, message] : cases) {
        SCOPED_TRACE(reply.response + " / " + message);
        SecureDownload download({reply});
        WorkRecorder recorder(download.http);
        if (message.empty())
            download.fetch();
        else if (message.starts_with("Socket"))
            expectFailure<EIdSocketError>([&] { download.fetch(); }, message);
        else
            expectFailure<EIdConnClosedGracefully>([&] { download.fetch(); }, message);
        // a failure keeps what arrived in the partial file
        const std::string kept = readFile(download.dir / (message.empty() ? "main.zip" : "main.zip.part"));
        EXPECT_EQ(kept, reply.end == End::Reset ? kept.substr(0, 10) : "0123456789");
        const std::string& events = recorder.events();
        EXPECT_TRUE(reply.end == End::Reset ? events.empty() || events.ends_with("E ") : events.ends_with("W10 E "))
            << events;
    }
}

TEST(Https, ThroughAProxyTheTunnelIsAskedForWithConnect)
{
    // the scripted server stands in as the proxy, so it sees the client's bytes unchanged
    ScriptedHttpServer proxy({{"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 6\r\n\r\ndenied"}});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", "https://download.kestrun.example/velor07/");
    TempDir dir;
    net::TIdHTTP http;
    http.ProxyParams.ProxyServer = "127.0.0.1";
    http.ProxyParams.ProxyPort = proxy.port();
    WorkRecorder recorder(http);
    expectFailure<EIdHTTPProtocolException>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); },
                                            "HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_EQ(http.ResponseCode(), 407);
    EXPECT_EQ(http.ResponseText(), "HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_EQ(recorder.events(), "");
    EXPECT_EQ(readFile(dir / "main.zip"), "");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], "CONNECT download.kestrun.example:443 HTTP/1.1\r\n"
                                   "Host: download.kestrun.example:443\r\n"
                                   "\r\n");
}

TEST(Https, ThroughTinyproxyAnAllowedTunnelCarriesTheRequestAndARefusedOneFails)
{
    SecureDownload download({{hello}});
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        const std::uint16_t tunnelPort = allowed ? download.server.port() : unusedLoopbackPort();
        TinyProxy proxy({tunnelPort});
        download.http.ProxyParams.ProxyServer = "127.0.0.1";
        download.http.ProxyParams.ProxyPort = proxy.port();
        if (allowed) {
            download.fetch();
            EXPECT_EQ(readFile(download.dir / "main.zip"), "hello");
            EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();
            ASSERT_EQ(download.server.requests().size(), 1u);
            EXPECT_TRUE(download.server.requests()[0].starts_with("GET /velor07/main.zip HTTP/1.1\r\nHost: 127.0.0.1:"))
                << download.server.requests()[0];
        } else {
            expectFailure<EIdHTTPProtocolException>([&] { download.fetch(); }, download.http.ResponseText());
            EXPECT_EQ(download.http.ResponseCode(), 403);
            EXPECT_EQ(readFile(download.dir / "main.zip"), "hello"); // kept as it was
            EXPECT_EQ(readFile(download.dir / "main.zip.part"), "");
            EXPECT_EQ(download.server.connectionCount(), 1u); // the refused tunnel never reached the server
        }
    }
}

// The tunnel through a proxy that wants a login: asked for again with it, after a wrong one too; the login stays with
// the proxy, never inside the tunnel.
TEST(Https, ThroughTinyproxyTheTunnelIsAskedForWithTheLogin)
{
    SecureDownload download({{hello}});
    TinyProxy proxy({download.server.port()}, "ann", "s3cret");
    download.http.ProxyParams.ProxyServer = "127.0.0.1";
    download.http.ProxyParams.ProxyPort = proxy.port();
    std::vector<bool> refusals;
    download.http.OnProxyAuthorization = [&](net::TIdHTTP&, bool refused) {
        refusals.push_back(refused);
        return std::optional(net::ProxyCredentials{"ann", SecretText(refusals.size() == 1 ? "wrong" : "s3cret")});
    };
    download.fetch();
    EXPECT_EQ(readFile(download.dir / "main.zip"), "hello");
    EXPECT_EQ(refusals, (std::vector<bool>{false, true}));
    ASSERT_EQ(download.server.requests().size(), 1u);
    EXPECT_EQ(download.server.requests()[0].find("Proxy-Authorization"), std::string::npos);
}

TEST(Https, TheFailureTextsAreInTheFrenchCatalogue)
{
    TempDir exe;
    ASSERT_TRUE(compilePoFile(KESTRUN_PO_DIR "/fr.po", exe / "locale/fr/LC_MESSAGES/default.mo"));
    const auto previous =
        i18n::installMessageLookup(std::make_shared<i18n::MessageLookup>(exe.path(), "fr_BE", nullptr));
    const std::vector<std::pair<net::TlsFailure, std::string>> cases{
        {net::TlsFailure::Untrusted, "Le certificat de h.example ne provient pas d'une autorité de confiance."},
        {net::TlsFailure::Expired, "Le certificat de h.example a expiré ou n'est pas encore valide."},
        {net::TlsFailure::NameMismatch, "Le certificat de h.example est émis pour un autre nom d'hôte."},
        {net::TlsFailure::Failed, "La connexion sécurisée (TLS) à h.example a échoué."},
        {net::TlsFailure::PlainHttp, "Le serveur h.example a répondu sans TLS (HTTP simple)."},
    };
    for (const auto& [failure, message] : cases)
        EXPECT_EQ(net::tlsError(failure, "h.example").message(), message);
    i18n::installMessageLookup(previous);
}
