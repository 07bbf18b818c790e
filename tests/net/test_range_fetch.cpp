// Fetching byte spans and a file's end against scripted servers that answer ranges as real ones do: multipart bodies,
// one range only, the whole file for several ranges, no ranges; cuts, other versions, broken answers
#include "core/net/RangeFetch.h"

#include "NetTestSupport.h"
#include "RangeTestSupport.h"
#include "support/RangeReply.h"
#include "support/ScriptedHttpServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestrun;
using namespace kestrun::test;
using net::ByteSpan;

namespace {

const std::string file = patternedFile(300000);
const std::string etag = "ETag: \"5f3a-493e0\"\r\n";
const std::vector<ByteSpan> spans{{200000, 30000}, {10, 100}, {50000, 1}, {120000, 8000}};

struct Fetch
{
    explicit Fetch(std::vector<ScriptedReply> replies) : server(std::move(replies))
    {
        http.ReadTimeout = 5000;
        http.ConnectTimeout = 5000;
    }
    net::SpanFetchReport fetch(const std::vector<ByteSpan>& wanted, std::uint64_t gap = 0,
                               const std::string& validator = {})
    {
        net::SpanRequest request;
        request.address = server.baseUrl() + "main.zip";
        request.spans = wanted;
        request.total = file.size();
        request.validator = validator;
        request.gap = gap;
        return net::fetchSpans(http, request, collected.sink());
    }

    ScriptedHttpServer server;
    net::TIdHTTP http;
    SpanRecorder collected;
};

} // namespace

TEST(RangeFetch, SeveralSpansArriveInOneMultipartAnswer)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::Multipart)});
    const auto report = fetch.fetch(spans);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, spans));
    EXPECT_EQ(fetch.collected.order.front(), 10u); // in the order of the file, as asked
    ASSERT_EQ(fetch.server.requests().size(), 1u);
    EXPECT_EQ(requestHeader(fetch.server.requests()[0], "Range"),
              "bytes=10-109,50000-50000,120000-127999,200000-229999");
    EXPECT_EQ(requestHeader(fetch.server.requests()[0], "If-Range"), "");
    EXPECT_EQ(report.requests, 1);
    EXPECT_EQ(report.delivered, spanBytes(spans));
    EXPECT_LT(report.received, report.delivered + 4 * 200); // the parts' heads aside, only the spans travelled
    EXPECT_EQ(report.validator, "\"5f3a-493e0\"");
    EXPECT_FALSE(report.spanBySpan);
}

TEST(RangeFetch, NearbySpansGoAsOneRangeAndTheBytesBetweenThemAreDropped)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::Multipart)});
    const std::vector<ByteSpan> near{{1000, 10}, {1100, 10}, {1500, 10}, {90000, 5}};
    const auto report = fetch.fetch(near, 400);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, near));
    ASSERT_EQ(fetch.server.requests().size(), 1u);
    EXPECT_EQ(requestHeader(fetch.server.requests()[0], "Range"), "bytes=1000-1509,90000-90004");
    EXPECT_EQ(report.delivered, 35u);
}

TEST(RangeFetch, ManySpansGoInRequestsOfAtMostAHundredRanges)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::Multipart)});
    std::vector<ByteSpan> many;
    for (std::uint64_t i = 0; i < 250; ++i)
        many.push_back({i * 1000 + 7, 3});
    const auto report = fetch.fetch(many);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, many));
    EXPECT_EQ(report.requests, 3);
    const auto requests = fetch.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requestHeader(requests[1], "Range").starts_with("bytes=100007-100009,"))
        << requestHeader(requests[1], "Range");
    // later requests name the version the first answer gave
    EXPECT_EQ(requestHeader(requests[1], "If-Range"), "\"5f3a-493e0\"");
    EXPECT_EQ(requestHeader(requests[2], "If-Range"), "\"5f3a-493e0\"");
}

TEST(RangeFetch, AServerOfOneRangeAnAnswerIsAskedForTheRestUntilAllArrived)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::FirstRangeOnly)});
    const auto report = fetch.fetch(spans);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, spans));
    const auto requests = fetch.server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requestHeader(requests[1], "Range"), "bytes=50000-50000,120000-127999,200000-229999");
    EXPECT_EQ(requestHeader(requests[3], "Range"), "bytes=200000-229999");
    EXPECT_EQ(report.received, spanBytes(spans));
    EXPECT_FALSE(report.spanBySpan);
}

TEST(RangeFetch, AWholeFileForSeveralRangesIsLeftAtItsHeadAndEachSpanAskedAlone)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::WholeForSeveral)});
    const auto report = fetch.fetch(spans);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, spans));
    EXPECT_TRUE(report.spanBySpan);
    const auto requests = fetch.server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requestHeader(requests[0], "Range"), "bytes=10-109,50000-50000,120000-127999,200000-229999");
    EXPECT_EQ(requestHeader(requests[1], "Range"), "bytes=10-109");
    EXPECT_EQ(requestHeader(requests[4], "Range"), "bytes=200000-229999");
    EXPECT_EQ(requestHeader(requests[1], "If-Range"), "\"5f3a-493e0\"");
    // the whole file's body was never read
    EXPECT_EQ(report.received, spanBytes(spans));
}

TEST(RangeFetch, AMultipartAnswerSlicedFinerThanAskedIsLeftAndTheRestAskedOneRangeARequest)
{
    // one-byte parts with holes between them: what is kept of them would grow with the parts, not with the ranges (a
    // body small enough for the sockets' buffers, so that the server never waits on the part left unread)
    const std::vector<ByteSpan> few{{10, 100}, {50000, 1}, {120000, 200}};
    Fetch fetch({rangeReply(file, etag, RangeServing::Sliced)});
    const auto report = fetch.fetch(few);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, few));
    EXPECT_TRUE(report.spanBySpan);
    const auto requests = fetch.server.requests();
    ASSERT_GT(requests.size(), 1u);
    EXPECT_EQ(requestHeader(requests[0], "Range"), "bytes=10-109,50000-50000,120000-120199");
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requestHeader(requests[i], "Range").find(','), std::string::npos) << i;
}

TEST(RangeFetch, AServerWithoutRangesIsReportedSoThatTheWholeFileIsFetched)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::Ignored)});
    expectFailure<net::EIdRangesNotServed>([&] { fetch.fetch({{10, 100}}); }, "HTTP Error:200: HTTP/1.1 200 OK");
    EXPECT_TRUE(fetch.collected.count == 0);

    // several spans: first one range a request, then the same report
    Fetch several({rangeReply(file, etag, RangeServing::Ignored)});
    expectFailure<net::EIdRangesNotServed>([&] { several.fetch(spans); }, "HTTP Error:200: HTTP/1.1 200 OK");
    EXPECT_EQ(several.server.requests().size(), 2u);

    // a span of the whole file: the whole file is what was asked for
    Fetch whole({rangeReply(file, etag, RangeServing::Ignored)});
    whole.fetch({{0, file.size()}});
    EXPECT_TRUE(whole.collected.holdsExactly(file, {{0, file.size()}}));
}

TEST(RangeFetch, ACutInAMultipartBodyIsTriedAgainForTheBytesNotYetHandedOn)
{
    // the first answer ends in the middle of its third part
    const std::size_t cut = 100 + 1 + 4000 + 3 * 110;
    Fetch fetch(
        {rangeReply(file, etag, RangeServing::Multipart, cut), rangeReply(file, etag, RangeServing::Multipart)});
    const auto report = fetch.fetch(spans);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, spans));
    EXPECT_EQ(report.requests, 2);
    const auto requests = fetch.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string second = requestHeader(requests[1], "Range");
    EXPECT_TRUE(second.starts_with("bytes=12")) << second; // inside the third span, past what arrived
    EXPECT_TRUE(second.ends_with("-127999,200000-229999")) << second;
    EXPECT_EQ(requestHeader(requests[1], "If-Range"), "\"5f3a-493e0\"");
    EXPECT_LT(report.received, spanBytes(spans) + 8 * 200);
}

TEST(RangeFetch, AFileOfAnotherVersionIsAFailureOfItsOwn)
{
    // the validator names another version: the server sends the whole file, which is not read
    Fetch changed({rangeReply(file, etag, RangeServing::Multipart)});
    expectFailure<net::EIdFileVersionChanged>([&] { changed.fetch(spans, 0, "\"old\""); },
                                              "HTTP Error:200: HTTP/1.1 200 OK");
    EXPECT_EQ(requestHeader(changed.server.requests()[0], "If-Range"), "\"old\"");

    // the answer's ranges are of a file of another length
    Fetch longer({rangeReply(file + "x", etag, RangeServing::Multipart)});
    expectFailure<net::EIdFileVersionChanged>([&] { longer.fetch(spans); },
                                              "HTTP Error:206: HTTP/1.1 206 Partial Content");
    Fetch single({rangeReply(file + "x", "", RangeServing::Multipart)});
    expectFailure<net::EIdFileVersionChanged>(
        [&] {
            single.fetch({{10, 5}});
        },
        "HTTP Error:206: HTTP/1.1 206 Partial Content");
    EXPECT_TRUE(single.collected.count == 0);

    Fetch shorter({{"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\nContent-Length: 0\r\n\r\n"}});
    expectFailure<net::EIdFileVersionChanged>([&] { shorter.fetch(spans); },
                                              "HTTP Error:416: HTTP/1.1 416 Range Not Satisfiable");
}

TEST(RangeFetch, AnAnswerThatBreaksTheRulesIsRefused)
{
    const std::string partial = "HTTP/1.1 206 Partial Content\r\n";
    const std::string rows[] = {
        // a range that was not asked for
        partial + "Content-Range: bytes 0-9/300000\r\nContent-Length: 10\r\n\r\n" + file.substr(0, 10),
        // no range named
        partial + "Content-Length: 10\r\n\r\n" + file.substr(10, 10),
        // a length that does not match the range
        partial + "Content-Range: bytes 10-19/300000\r\nContent-Length: 11\r\n\r\n" + file.substr(10, 11),
        // more bytes than the range holds, until the connection closes
        partial + "Content-Range: bytes 10-19/300000\r\n\r\n" + file.substr(10, 11),
        // a malformed multipart body
        partial + "Content-Type: multipart/byteranges; boundary=b\r\nContent-Length: 5\r\n\r\nxxxxx",
        // a body of no parts
        partial + "Content-Type: multipart/byteranges; boundary=b\r\nContent-Length: 7\r\n\r\n--b--\r\n",
        // another success than the file or its ranges
        "HTTP/1.1 204 No Content\r\n\r\n",
    };
    for (const std::string& answer : rows) {
        Fetch fetch({{answer}});
        try {
            fetch.fetch(spans);
            ADD_FAILURE() << "accepted: " << answer.substr(0, 120);
        } catch (const net::EIdBadRangeAnswer& error) {
            EXPECT_EQ(error.message(),
                      "HTTP Error:" + answer.substr(9, 3) + ": " + answer.substr(0, answer.find('\r')));
        }
    }
}

TEST(RangeFetch, AFailureOfTheSinkEndsTheFetch)
{
    Fetch fetch({rangeReply(file, etag, RangeServing::Multipart)});
    net::SpanRequest request;
    request.address = fetch.server.baseUrl() + "main.zip";
    request.spans = spans;
    request.total = file.size();
    expectFailure<EFCreateError>(
        [&] {
            net::fetchSpans(fetch.http, request, [](std::uint64_t, const char*, std::size_t) {
                throw EFCreateError("Cannot create file main.zip");
            });
        },
        "Cannot create file main.zip");
    EXPECT_EQ(fetch.server.requests().size(), 1u);
    request.spans = {{299999, 2}};
    EXPECT_THROW(net::fetchSpans(fetch.http, request, fetch.collected.sink()), std::invalid_argument);
}

TEST(RangeFetch, TheEndOfAFileComesWithItsLengthAndVersion)
{
    ScriptedHttpServer server({rangeReply(file, etag, RangeServing::Multipart)});
    net::TIdHTTP http;
    const auto tail = net::fetchTail(http, server.baseUrl() + "main.zip", 65536);
    EXPECT_EQ(tail.bytes, file.substr(file.size() - 65536));
    EXPECT_EQ(tail.total, file.size());
    EXPECT_EQ(tail.validator, "\"5f3a-493e0\"");
    EXPECT_EQ(requestHeader(server.requests()[0], "Range"), "bytes=-65536");

    // a file shorter than the end asked for: all of it, as a range or as the whole file
    const std::string small = file.substr(0, 1000);
    for (const auto serving : {RangeServing::Multipart, RangeServing::Ignored}) {
        // a modification date is a version only when the answer was made a second or more after it
        ScriptedHttpServer whole({rangeReply(
            small, "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\nDate: Wed, 16 Dec 2026 10:00:00 GMT\r\n", serving)});
        const auto all = net::fetchTail(http, whole.baseUrl() + "main.zip", 65536);
        EXPECT_EQ(all.bytes, small);
        EXPECT_EQ(all.total, 1000u);
        EXPECT_EQ(all.validator, "Tue, 15 Dec 2026 10:00:00 GMT");
    }

    // a server that sends a range only with both its ends is asked again by the offsets the length gives
    ScriptedHttpServer named({rangeReply(file, etag, RangeServing::NoSuffix)});
    const auto end = net::fetchTail(http, named.baseUrl() + "main.zip", 65536);
    EXPECT_EQ(end.bytes, file.substr(file.size() - 65536));
    EXPECT_EQ(end.total, file.size());
    EXPECT_EQ(end.validator, "\"5f3a-493e0\"");
    EXPECT_EQ(end.requests, 2);
    EXPECT_EQ(requestHeader(named.requests().at(1), "Range"), "bytes=234464-299999");

    ScriptedHttpServer ignoring({rangeReply(file, etag, RangeServing::Ignored)});
    expectFailure<net::EIdRangesNotServed>([&] { net::fetchTail(http, ignoring.baseUrl() + "main.zip", 65536); },
                                           "HTTP Error:200: HTTP/1.1 200 OK");
    EXPECT_EQ(ignoring.requests().size(), 2u);
    ScriptedHttpServer wrong({{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/300000\r\nContent-Length: "
                               "10\r\n\r\n" +
                               file.substr(0, 10)}});
    expectFailure<net::EIdBadRangeAnswer>([&] { net::fetchTail(http, wrong.baseUrl() + "main.zip", 10); },
                                          "HTTP Error:206: HTTP/1.1 206 Partial Content");
}

TEST(RangeFetch, ACutEndOfAFileIsFetchedAgain)
{
    ScriptedHttpServer server(
        {rangeReply(file, etag, RangeServing::Multipart, 1000), rangeReply(file, etag, RangeServing::Multipart)});
    net::TIdHTTP http;
    const auto tail = net::fetchTail(http, server.baseUrl() + "main.zip", 4096);
    EXPECT_EQ(tail.bytes, file.substr(file.size() - 4096));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(RangeFetch, ARefusalThatMayPassIsWaitedOutAsTheRetryPolicySays)
{
    Fetch fetch({{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 0\r\nContent-Length: 0\r\n\r\n"},
                 rangeReply(file, etag, RangeServing::Multipart)});
    std::vector<net::TRetryWait> waits;
    fetch.http.OnRetryWait = [&](net::TIdHTTP&, const net::TRetryWait& wait) { waits.push_back(wait); };
    const auto report = fetch.fetch(spans);

    EXPECT_TRUE(fetch.collected.holdsExactly(file, spans));
    EXPECT_EQ(report.requests, 2);
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(waits.front().starting);
    EXPECT_EQ(waits.front().fileName, "main.zip");
    EXPECT_EQ(waits.front().attempt, 2);
    EXPECT_EQ(waits.front().position, 0);
    EXPECT_EQ(waits.front().length, static_cast<std::int64_t>(spanBytes(spans)));

    // a refusal that stays ends the fetch with its status once the tries are used up
    Fetch refused({{"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"}});
    refused.http.Retry.furtherTries = 2;
    expectFailure<EIdHTTPProtocolException>([&] { refused.fetch(spans); }, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(refused.server.requests().size(), 3u);
}
