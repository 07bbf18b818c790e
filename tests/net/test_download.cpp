// DownloadFile over a scripted loopback server: outcomes, body modes, local file, failures and events
#include "core/net/DownloadFile.h"

#include "NetTestSupport.h"
#include "ScriptedDownload.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#ifdef _WIN32
#include <ws2tcpip.h>
constexpr int temporaryLookupFailure = WSATRY_AGAIN;
#else
#include <netdb.h>
#include <sys/resource.h>
constexpr int temporaryLookupFailure = EAI_AGAIN;
#endif

using namespace kestrun;
using namespace kestrun::test;
using End = ScriptedReply::End;

namespace {

// Polls condition for at most a few seconds; true as soon as it holds.
template <typename Condition> bool waitUntil(Condition condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

struct Outcome
{
    std::string response;
    std::string error; // empty: success; else "protocol", "http" or the expected message class name
    std::string message;
    std::string file;
    int code;
};

} // namespace

TEST(DownloadFile, OutcomeByStatus)
{
    const std::vector<Outcome> cases{
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "", "", "hello", 200},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", "", "", 200},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nuntil close", "", "", "until close", 200},
        {"HTTP/1.1 204 No Content\r\n\r\n", "http", "HTTP Error:204: HTTP/1.1 204 No Content", "", 204},
        {"HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nabc", "http",
         "HTTP Error:206: HTTP/1.1 206 Partial Content", "abc", 206},
        {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 4\r\n\r\nmove", "protocol",
         "HTTP/1.1 302 Found", "", 302},
        {"HTTP/1.1 200 OK\r\nLocation: /other\r\nContent-Length: 2\r\n\r\nok", "protocol", "HTTP/1.1 200 OK", "", 200},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", "protocol", "HTTP/1.1 304 Not Modified", "", 304},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\ndenied", "protocol", "HTTP/1.1 401 Unauthorized",
         "", 401},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", "protocol", "HTTP/1.1 407 Proxy Authentication Required",
         "", 407},
        {"HTTP/1.0  404  Not Found \r\nContent-Length: 9\r\n\r\nnot found", "protocol", "HTTP/1.0  404  Not Found ", "",
         404},
        {"HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nerr\r\n0\r\n\r\n", "protocol",
         "HTTP/1.1 500 Internal Server Error", "", 500},
        {"HTTP/1.1 101 Switching Protocols\r\n\r\n", "protocol", "HTTP/1.1 101 Switching Protocols", "", 101},
        {"ICY Whatever\r\n\r\nbody", "protocol", "ICY Whatever", "", -1},
        {"\x01\xff garbage\n\n", "protocol", "\x01\xff garbage", "", -1},
    };
    for (const Outcome& expected : cases) {
        SCOPED_TRACE(expected.response);
        Download download({{expected.response}});
        writeFile(download.dir / "main.zip", "an earlier file of that name");
        if (expected.error.empty())
            download.fetch();
        else if (expected.error == "http")
            expectFailure<Exception>([&] { download.fetch(); }, expected.message);
        else
            expectFailure<EIdHTTPProtocolException>([&] { download.fetch(); }, expected.message);
        // a failure leaves the earlier file as it was; what arrived stays in the partial file
        EXPECT_EQ(download.file(), expected.error.empty() ? expected.file : "an earlier file of that name");
        EXPECT_EQ(std::filesystem::exists(download.dir / "main.zip.part"), !expected.error.empty());
        EXPECT_EQ(download.part(), expected.error.empty() ? "" : expected.file);
        EXPECT_EQ(download.http.ResponseCode(), expected.code);
    }
}

TEST(DownloadFile, RequestBytesOnTheWire)
{
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    download.http.ProxyParams.ProxyPort = 3128; // without a proxy server the port plays no part
    download.fetch("DelZip179.dll");
    ASSERT_EQ(download.server.requests().size(), 1u);
    EXPECT_EQ(download.server.requests()[0],
              requestBytes("/velor07/DelZip179.dll", "127.0.0.1:" + std::to_string(download.server.port())));
}

TEST(DownloadFile, ThroughAProxyTheRequestLineCarriesTheWholeAddress)
{
    // the scripted server stands in as the proxy, so it sees the client's bytes unchanged
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", "http://download.kestrun.example/velor07/");
    download.http.ProxyParams.ProxyServer = "127.0.0.1";
    download.http.ProxyParams.ProxyPort = download.server.port() + 65536 * 3;
    download.fetch("data.zip");
    EXPECT_EQ(download.file("data.zip"), "ok");
    ASSERT_EQ(download.server.requests().size(), 1u);
    EXPECT_TRUE(download.server.requests()[0].starts_with("GET http://download.kestrun.example/velor07/data.zip "
                                                          "HTTP/1.1\r\nHost: download.kestrun.example\r\nAccept: "))
        << download.server.requests()[0];
}

TEST(DownloadFile, CookiesGoBackOnLaterFetchesOfMatchingAddresses)
{
    Download download({{"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/velor07\r\nSet-Cookie: gone=1; Max-Age=0\r\n"
                        "Set-Cookie: elsewhere=1; Path=/other\r\nContent-Length: 0\r\n\r\n"}});
    download.fetch("main.zip");
    download.fetch("upgrade.zip");
    download.http.AllowCookies = false;
    download.fetch("data.zip");
    const auto requests = download.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
    EXPECT_TRUE(requests[1].ends_with("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nCookie: sid=abc\r\n\r\n"))
        << requests[1];
    EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos);
}

TEST(DownloadFile, LocalPathInWindowsFormIsMappedAndShownAsGiven)
{
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().c_str());
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndata"}});
    DownloadFile(download.http, "data.zip", "C:\\data.zip");
    EXPECT_EQ(readFile(home / "data.zip"), "data");

    expectFailure<EFCreateError>([&] { DownloadFile(download.http, "data.zip", "C:\\missing\\DATA\\data.zip"); },
                                 "Cannot create file C:\\missing\\DATA\\data.zip");
    EXPECT_EQ(download.server.connectionCount(), 1u); // nothing went on the wire for the failed one
}

TEST(DownloadFile, BodyModesAndTheirWorkEvents)
{
    const std::string megabyte(1 << 20, 'm');
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"Content-Length: 6\r\n\r\nabcdef", "abcdef", "B6 W6 E "},
        {"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", "B3 W3 E B2 W2 E "},
        {"Content-Length: 0\r\n\r\n", "", ""},
        {"\r\nuntil close", "until close", "B0 W11 E "},
    };
    for (const auto& [rest, body, events] : cases) {
        Download download({{"HTTP/1.1 200 OK\r\n" + rest}});
        WorkRecorder recorder(download.http);
        download.fetch();
        EXPECT_EQ(download.file(), body);
        EXPECT_EQ(recorder.events(), events) << rest;
    }
}

TEST(DownloadFile, LargeBodyArrivesWholeWithCumulativeEvents)
{
    const std::string body(3 * 1000 * 1000 + 7, 'x');
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}});
    std::vector<std::int32_t> counts;
    download.http.OnWork = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t count) { counts.push_back(count); };
    download.fetch();
    EXPECT_EQ(download.file(), body);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), static_cast<std::int32_t>(body.size()));
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i] - counts[i - 1], 32768);
}

TEST(DownloadFile, DroppedBodiesFireEventsToo)
{
    Download download({{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot"}});
    WorkRecorder recorder(download.http);
    expectFailure<EIdHTTPProtocolException>([&] { download.fetch(); }, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(recorder.events(), "B3 W3 E ");
}

TEST(DownloadFile, BodyCutShortFailsAndKeepsWhatArrived)
{
    // a clean close before the announced length is a failure, not a truncated success
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789", End::Close, 5}});
    WorkRecorder recorder(download.http);
    expectFailure<EIdConnClosedGracefully>([&] { download.fetch(); }, "Connection Closed Gracefully.");
    EXPECT_EQ(download.part(), "0123456789");
    EXPECT_FALSE(std::filesystem::exists(download.dir / "main.zip"));
    EXPECT_TRUE(recorder.events().starts_with("B1000 ") && recorder.events().ends_with("W10 E ")) << recorder.events();
}

TEST(DownloadFile, AnErrorStatusKeepsItsMessageWhenItsBodyIsCutShort)
{
    // the status says what went wrong; the close that cuts its body short adds nothing to tell the user
    const std::vector<Outcome> cases{
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 500\r\n\r\nnot fo", "protocol", "HTTP/1.1 404 Not Found", "", 404},
        {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 80\r\n\r\nmo", "protocol",
         "HTTP/1.1 302 Found", "", 302},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 9\r\n\r\n", "protocol",
         "HTTP/1.1 407 Proxy Authentication Required", "", 407},
        {"HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nerr", "protocol",
         "HTTP/1.1 500 Internal Server Error", "", 500},
        {"HTTP/1.1 503 Service Unavailable\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nerr\r\n", "protocol",
         "HTTP/1.1 503 Service Unavailable", "", 503},
        {"HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n\r\nabc", "http",
         "HTTP Error:206: HTTP/1.1 206 Partial Content", "abc", 206},
        {"HTTP/1.1 203 Non-Authoritative Information\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "http",
         "HTTP Error:203: HTTP/1.1 203 Non-Authoritative Information", "ab", 203},
    };
    for (const Outcome& expected : cases) {
        SCOPED_TRACE(expected.response);
        Download download({{expected.response, End::Close}});
        WorkRecorder recorder(download.http);
        if (expected.error == "http")
            expectFailure<Exception>([&] { download.fetch(); }, expected.message);
        else
            expectFailure<EIdHTTPProtocolException>([&] { download.fetch(); }, expected.message);
        EXPECT_EQ(download.part(), expected.file);
        EXPECT_EQ(download.http.ResponseCode(), expected.code);
        EXPECT_TRUE(recorder.events().ends_with("E ")) << recorder.events();
    }
}

TEST(DownloadFile, AnExceptionFromAProgressHandlerLeavesTheBytesWrittenAndNoMore)
{
    const std::string body(200000, 'p');
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body, End::Close, 4096}});
    std::int32_t written = 0;
    download.http.OnWork = [&](net::TIdHTTP&, net::TWorkMode, std::int32_t count) {
        written = count;
        throw Exception("stopped by the user");
    };
    expectFailure<Exception>([&] { download.fetch(); }, "stopped by the user");
    EXPECT_GT(written, 0);
    EXPECT_EQ(download.part(), body.substr(0, static_cast<std::size_t>(written)));
}

TEST(DownloadFile, ServerStopsOrBreaksTheConnection)
{
    const std::vector<std::tuple<ScriptedReply, std::string, int>> cases{
        {{"", End::Close}, "Connection Closed Gracefully.", 0},
        {{"", End::Hold}, "Socket Error # 10060\r\nConnection timed out.", 10060},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabcd", End::Hold},
         "Socket Error # 10060\r\nConnection timed out.",
         10060},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + std::string(1000, 'r'), End::Reset},
         "Socket Error # 10054\r\nConnection reset by peer.",
         10054},
        // a head that drips in byte by byte: its time limit counts from the request, not from the last byte
        {{"HTTP/1.1 200 OK\r\nX-Drip: " + std::string(10000, 'd') + "\r\nContent-Length: 2\r\n\r\nok", End::Close, 1},
         "Socket Error # 10060\r\nConnection timed out.",
         10060},
    };
    for (const auto& [reply, message, number] : cases) {
        SCOPED_TRACE(message);
        Download download({reply});
        download.http.ReadTimeout = 300;
        WorkRecorder recorder(download.http);
        if (number == 0)
            expectFailure<EIdConnClosedGracefully>([&] { download.fetch(); }, message);
        else
            expectFailure<EIdSocketError>([&] { download.fetch(); }, message);
        EXPECT_LT(std::filesystem::file_size(download.dir / "main.zip.part"), 1001u);
        EXPECT_TRUE(recorder.events().empty() || recorder.events().ends_with("E "));
    }
}

TEST(DownloadFile, TriesThatGetNoAnswerAtAllEndWithinTheirLimitInAll)
{
    Download download({{"", End::Hold}});
    download.http.ReadTimeout = 100;
    download.http.Retry.furtherTries = 50;
    download.http.Retry.silentLimit = std::chrono::milliseconds(500);
    expectFailure<EIdSocketError>([&] { download.fetch(); }, "Socket Error # 10060\r\nConnection timed out.");
    // each try waits its read limit in full: no more than five fit into the limit
    EXPECT_LE(download.server.connectionCount(), 5u);
}

TEST(DownloadFile, NameAndConnectFailuresAreSocketErrors)
{
    TempDir dir;
    net::TIdHTTP http;
    {
        ScopedEnv base("KESTRUN_DOWNLOAD_BASE", "http://no-such-host.invalid/velor07/");
        expectFailure<EIdSocketError>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); },
                                      "Socket Error # 11001\r\nHost not found.");
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/velor07/";
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", refused.c_str());
    expectFailure<EIdSocketError>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); },
                                  "Socket Error # 10061\r\nConnection refused.");
    EXPECT_FALSE(std::filesystem::exists(dir / "main.zip"));
    EXPECT_EQ(readFile(dir / "main.zip.part"), "");
}

// A resolver that answers only when released, as one waiting on a dead name server does.
class StalledLookup
{
public:
    ~StalledLookup()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    net::NameLookup lookup() const
    {
        return [state = m_state](const char*, const char*, const addrinfo*, addrinfo**) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->released; });
            return temporaryLookupFailure;
        };
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

TEST(DownloadFile, NameLookupIsBoundedInTimeAndATemporaryFailureHasItsOwnText)
{
    ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", "http://download.kestrun.example/velor07/");
    const StalledLookup stalled;
    const std::string port = std::to_string(server.port());
    const std::vector<std::tuple<net::NameLookup, std::string, int>> cases{
        {stalled.lookup(), "Socket Error # 10060\r\nConnection timed out.", 10060},
        {[](const char*, const char*, const addrinfo*, addrinfo**) { return temporaryLookupFailure; },
         "Socket Error # 11002\r\nNon-authoritative response (try again or check DNS setup).", 11002},
        {[port](const char* host, const char*, const addrinfo* hints, addrinfo** result) {
             // the name of the download server stands for the loopback server here
             EXPECT_STREQ(host, "download.kestrun.example");
             return ::getaddrinfo("127.0.0.1", port.c_str(), hints, result);
         },
         "", 0},
    };
    for (const auto& [lookup, message, number] : cases) {
        SCOPED_TRACE(message);
        TempDir dir;
        net::TIdHTTP http(net::systemConnector(lookup));
        http.ConnectTimeout = number == 10060 ? 300 : 5000;
        if (number == 0)
            DownloadFile(http, "main.zip", dir / "main.zip");
        else
            expectFailure<EIdSocketError>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); }, message);
        EXPECT_EQ(readFile(dir / "main.zip"), number == 0 ? "ok" : "");
    }
}

TEST(DownloadFile, EveryFetchOpensANewConnectionAndCloseIsHonoured)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n";
    Download download({{ok + "\r\nx", End::Hold},
                       {ok + "Connection: Close\r\n\r\nx", End::Hold},
                       {ok + "Proxy-Connection: CLOSE\r\n\r\nx", End::Hold},
                       {ok + "\r\nx", End::Hold}});
    download.fetch();
    EXPECT_FALSE(download.server.closedByClient(0)); // kept open until the next fetch
    download.fetch();
    EXPECT_TRUE(download.server.closedByClient(0));
    EXPECT_TRUE(waitUntil([&] { return download.server.closedByClient(1); }));
    download.fetch();
    EXPECT_TRUE(waitUntil([&] { return download.server.closedByClient(2); }));
    download.fetch();
    EXPECT_EQ(download.server.connectionCount(), 4u);
    EXPECT_FALSE(download.server.closedByClient(3));
}

#ifndef _WIN32 // Windows has no file-size limit for a process
TEST(DownloadFile, AFileThatCannotTakeTheBodyFailsAndKeepsWhatWasWritten)
{
    // the file-size limit stands in for a full disk: writes past it fail with EFBIG
    Download download({{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'w')}});
    WorkRecorder recorder(download.http);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limited);
    expectFailure<Exception>([&] { download.fetch(); }, "Stream write error");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(download.part(), std::string(1000, 'w'));
    EXPECT_TRUE(recorder.events().ends_with("E ")) << recorder.events();
}
#endif
