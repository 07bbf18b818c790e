// Socket failures: Windows numbers, their texts and the message format
#include "core/net/SocketError.h"

#include "NetTestSupport.h"
#include "core/net/HttpAddress.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::net;

TEST(SocketError, MessageIsNumberAndTextOnTwoLines)
{
    const std::vector<std::pair<int, std::string>> cases{
        {11001, "Socket Error # 11001\r\nHost not found."},
        {10060, "Socket Error # 10060\r\nConnection timed out."},
        {10061, "Socket Error # 10061\r\nConnection refused."},
        {10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {10051, "Socket Error # 10051\r\nNetwork is unreachable."},
        {10064, "Socket Error # 10064\r\nHost is down."},
        {10065, "Socket Error # 10065\r\nNo route to host."},
        {10001, "Socket Error # 10001\r\n"},
    };
    for (const auto& [number, message] : cases) {
        const EIdSocketError error = socketError(number);
        EXPECT_EQ(error.message(), message);
        EXPECT_EQ(error.lastError(), number);
    }
}

TEST(SocketError, EveryWinsockNumberWithAPosixCounterpartHasAText)
{
    for (const int number : {10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038, 10039,
                             10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048, 10049, 10050,
                             10052, 10055, 10056, 10057, 10058, 10059, 10062, 10063, 10066})
        EXPECT_FALSE(socketErrorText(number).empty()) << number;
}

TEST(HttpAddress, AddressesSplitIntoHostPortAndPath)
{
    const HttpAddress plain = parseHttpAddress("http://download.kestrun.example/velor07/main.zip");
    EXPECT_EQ(plain.host, "download.kestrun.example");
    EXPECT_EQ(plain.port, 80);
    EXPECT_EQ(plain.absolute(), "http://download.kestrun.example/velor07/main.zip");
    const HttpAddress withPort = parseHttpAddress("HTTP://127.0.0.1:8080/velor07/a b.zip");
    EXPECT_EQ(withPort.authority(), "127.0.0.1:8080");
    EXPECT_EQ(withPort.path, "/velor07/a b.zip");
    EXPECT_EQ(parseHttpAddress("http://[::1]:81").absolute(), "http://[::1]:81/");
    EXPECT_EQ(parseHttpAddress("http://host:80/x").authority(), "host");
    EXPECT_FALSE(plain.secure);

    const HttpAddress secure = parseHttpAddress("HTTPS://download.kestrun.example/velor07/");
    EXPECT_TRUE(secure.secure);
    EXPECT_EQ(secure.port, 443);
    EXPECT_EQ(secure.authority(), "download.kestrun.example");
    EXPECT_EQ(secure.hostAndPort(), "download.kestrun.example:443");
    EXPECT_EQ(secure.absolute(), "https://download.kestrun.example/velor07/");
    EXPECT_EQ(parseHttpAddress("https://[::1]:8443/x").hostAndPort(), "[::1]:8443");
    EXPECT_EQ(parseHttpAddress("https://host:80/x").authority(), "host:80");

    for (const char* unknown : {"ftp://host/", "httpx://host/", "host/velor07/"})
        test::expectFailure<Exception>([&] { parseHttpAddress(unknown); }, "Unknown Protocol");
    for (const char* bad : {"http:///x", "http://host:/x", "http://host:0/", "http://host:65536/", "http://[::1/"})
        test::expectFailure<Exception>([&] { parseHttpAddress(bad); }, "Invalid URL");
}
