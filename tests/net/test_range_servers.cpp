// Byte spans from real servers on loopback: nginx over HTTP and HTTPS, directly and through tinyproxy (with a login),
// and Python's http.server, which answers every range with the whole file; the bytes nginx sent, from its log
#include "core/net/RangeFetch.h"

#include "NetTestSupport.h"
#include "RangeTestSupport.h"
#include "support/NginxServer.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TinyProxy.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestrun;
using namespace kestrun::test;
using net::ByteSpan;

namespace {

const std::string file = patternedFile(8 << 20);

// 150 spans of 1 to 40 KB spread through the file, in no order.
std::vector<ByteSpan> spreadSpans()
{
    std::vector<ByteSpan> spans;
    for (std::uint64_t i = 0; i < 150; ++i)
        spans.push_back({(i * 7919 % 150) * 55000 + 123, 1000 + (i * 997) % 39000});
    return spans;
}

// The file in the folder velor07/ of a served root.
struct ServedFile
{
    ServedFile()
    {
        writeFile(root / "velor07/main.zip", file);
    }
    TempDir root;
};

struct RangeClient
{
    RangeClient()
    {
        http.ReadTimeout = 10000;
        http.ConnectTimeout = 10000;
    }
    net::SpanFetchReport fetch(const std::string& address, const std::vector<ByteSpan>& spans,
                               const std::string& validator = {})
    {
        net::SpanRequest request;
        request.address = address;
        request.spans = spans;
        request.total = file.size();
        request.validator = validator;
        return net::fetchSpans(http, request, recorder.sink());
    }

    net::TIdHTTP http;
    SpanRecorder recorder;
};

std::uint64_t bodyBytesSent(const std::vector<NginxServer::Answer>& answers)
{
    std::uint64_t total = 0;
    for (const auto& answer : answers)
        total += answer.bodyBytes;
    return total;
}

} // namespace

TEST(RangeServers, NginxSendsSpreadSpansInTwoRequestsAndLittleMoreThanTheirBytes)
{
    ServedFile served;
    NginxServer nginx(served.root.path());
    RangeClient client;
    const auto spans = spreadSpans();
    const auto report = client.fetch(nginx.baseUrl() + "velor07/main.zip", spans);

    EXPECT_TRUE(client.recorder.holdsExactly(file, spans));
    EXPECT_EQ(report.requests, 2);
    EXPECT_FALSE(report.spanBySpan);
    const auto answers = nginx.answers(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].status, 206);
    EXPECT_EQ(answers[1].status, 206);
    EXPECT_EQ(std::count(answers[0].range.begin(), answers[0].range.end(), ','), 99);
    // the parts' heads aside, nginx sent the spans' bytes and nothing more
    const std::uint64_t sent = bodyBytesSent(answers);
    RecordProperty("span_bytes", std::to_string(spanBytes(spans)));
    RecordProperty("body_bytes_sent", std::to_string(sent));
    EXPECT_EQ(report.received, sent);
    EXPECT_LE(sent, spanBytes(spans) * 105 / 100);
    EXPECT_LE(sent, spanBytes(spans) + 150 * 128);
}

TEST(RangeServers, NginxGivesTheEndOfAFileAndItsVersionWhichLaterSpansMustMatch)
{
    ServedFile served;
    NginxServer nginx(served.root.path());
    RangeClient client;
    const std::string address = nginx.baseUrl() + "velor07/main.zip";
    const auto tail = net::fetchTail(client.http, address, 65536);
    EXPECT_EQ(tail.bytes, file.substr(file.size() - 65536));
    EXPECT_EQ(tail.total, file.size());
    ASSERT_TRUE(tail.validator.starts_with("\"")) << tail.validator; // nginx's strong entity tag

    const std::vector<ByteSpan> spans{{5000, 100}, {7'000'000, 30000}};
    client.fetch(address, spans, tail.validator);
    EXPECT_TRUE(client.recorder.holdsExactly(file, spans));

    // the same length, another version: nginx answers with the whole file, which is left unread
    writeFile(served.root / "velor07/main.zip", patternedFile(file.size() + 1).substr(1));
    const auto path = std::filesystem::path(served.root / "velor07/main.zip");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    RangeClient later;
    expectFailure<net::EIdFileVersionChanged>([&] { later.fetch(address, spans, tail.validator); },
                                              "HTTP Error:200: HTTP/1.1 200 OK");
    EXPECT_TRUE(later.recorder.count == 0);
}

TEST(RangeServers, NginxOverTlsDirectlyAndInATunnelThroughAProxyWithALogin)
{
    ServedFile served;
    const auto& certificates = TestCertificates::shared();
    NginxServer nginx(served.root.path(), certificates->certificateFile(TestCertificates::Kind::Good),
                      certificates->keyFile());
    ScopedEnv trust("SSL_CERT_FILE", certificates->authorityFile().c_str());
    const std::string address = nginx.baseUrl() + "velor07/main.zip";
    const std::vector<ByteSpan> spans{{0, 30}, {4'000'000, 70000}, {8'000'000, 300}};

    RangeClient direct;
    EXPECT_EQ(direct.fetch(address, spans).requests, 1);
    EXPECT_TRUE(direct.recorder.holdsExactly(file, spans));

    TinyProxy proxy({nginx.port()}, "kassa", "geheim");
    RangeClient tunnelled;
    tunnelled.http.ProxyParams.ProxyServer = "127.0.0.1";
    tunnelled.http.ProxyParams.ProxyPort = proxy.port();
    int asked = 0;
    tunnelled.http.OnProxyAuthorization = [&](net::TIdHTTP&, bool) {
        ++asked;
        return std::optional<net::ProxyCredentials>({"kassa", SecretText("geheim")});
    };
    tunnelled.fetch(address, spans);
    EXPECT_TRUE(tunnelled.recorder.holdsExactly(file, spans));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(nginx.answers(2).size(), 2u);
}

TEST(RangeServers, NginxThroughAPlainProxy)
{
    ServedFile served;
    NginxServer nginx(served.root.path());
    TinyProxy proxy;
    RangeClient client;
    client.http.ProxyParams.ProxyServer = "127.0.0.1";
    client.http.ProxyParams.ProxyPort = proxy.port();
    const std::string address = nginx.baseUrl() + "velor07/main.zip";
    const auto spans = spreadSpans();
    const auto report = client.fetch(address, spans);

    EXPECT_TRUE(client.recorder.holdsExactly(file, spans));
    EXPECT_EQ(report.requests, 2);
    EXPECT_NE(proxy.log().find("GET " + address + " HTTP/1.1"), std::string::npos) << proxy.log();
    EXPECT_EQ(report.received, bodyBytesSent(nginx.answers(2)));
}

TEST(RangeServers, PythonsServerIgnoresRangesAndTheFetchSaysSo)
{
    ServedFile served;
    StaticHttpServer python(served.root.path());
    RangeClient client;
    const std::string address = python.baseUrl() + "velor07/main.zip";
    expectFailure<net::EIdRangesNotServed>([&] { client.fetch(address, spreadSpans()); },
                                           "HTTP Error:200: HTTP/1.0 200 OK");
    EXPECT_TRUE(client.recorder.count == 0);
    expectFailure<net::EIdRangesNotServed>([&] { net::fetchTail(client.http, address, 65536); },
                                           "HTTP Error:200: HTTP/1.0 200 OK");
}
