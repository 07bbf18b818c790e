// The rules behind a download that is tried again: the pauses, what counts as a network fault, the headers of a
// continued answer and the side file of a partial download
#include "core/net/PartialDownload.h"
#include "core/net/ResponseReader.h"
#include "core/net/RetryPolicy.h"
#include "core/net/SocketError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kestrun;
using namespace kestrun::net;
using namespace std::chrono_literals;

namespace {

RetryPolicy unscaled()
{
    RetryPolicy policy;
    policy.waitScale = 1.0;
    return policy;
}

// An error of its own class, kept whole.
template <typename Error> std::shared_ptr<const Exception> held(Error error)
{
    return std::make_shared<const Error>(std::move(error));
}

} // namespace

TEST(RetrySchedule, WaitsGrowWithJitterWithinTheWholeWaitThenNoTryIsLeft)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        RetrySchedule schedule(unscaled(), seed);
        EXPECT_EQ(schedule.attempts(), 6);
        Milliseconds total{0};
        for (int failure = 1; failure <= 5; ++failure) {
            const auto wait = schedule.next(false, std::nullopt);
            ASSERT_TRUE(wait);
            EXPECT_EQ(schedule.attempt(), failure + 1);
            const Milliseconds grown = 1000ms * (1 << (failure - 1));
            EXPECT_GE(*wait, failure < 5 ? grown * 8 / 10 : 0ms);
            EXPECT_LE(*wait, grown * 12 / 10);
            total += *wait;
        }
        EXPECT_LE(total, 30000ms);
        EXPECT_GE(total, 1000ms * 15 * 8 / 10);
        EXPECT_FALSE(schedule.next(false, std::nullopt));
    }
}

TEST(RetrySchedule, ATryThatBroughtTheFileFurtherIsFollowedAtOnceAndStartsTheCountAnew)
{
    // each round waits once, for the second try since the file went further: about 2 s, ten of them within the bound
    RetrySchedule schedule(unscaled(), 3);
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(schedule.next(true, std::nullopt), 0ms);
        EXPECT_EQ(schedule.attempt(), 2);
        ASSERT_TRUE(schedule.next(false, std::nullopt));
        EXPECT_EQ(schedule.attempt(), 3);
    }
}

TEST(RetrySchedule, RetryAfterIsHonouredUpToItsCapAndLeavesTheFilesOwnWaitsWhole)
{
    RetrySchedule schedule(unscaled(), 5);
    EXPECT_EQ(schedule.next(false, 20s), 20000ms);
    EXPECT_EQ(schedule.next(false, 3600s), 60000ms); // capped
    EXPECT_EQ(schedule.next(false, 0s), 0ms);
    // what the server asked for used none of the file's own waits: a failure without Retry-After waits like a cut
    // transfer, until the tries run out
    const auto wait = schedule.next(false, std::nullopt);
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, 8000ms * 8 / 10);
    EXPECT_LE(*wait, 8000ms * 12 / 10);
    EXPECT_TRUE(schedule.next(false, std::nullopt));
    EXPECT_FALSE(schedule.next(false, std::nullopt));
}

TEST(RetrySchedule, TheScaleShortensEveryWaitAndTheEnvironmentMayOnlyLowerIt)
{
    RetryPolicy policy = unscaled();
    policy.waitScale = 0.01;
    RetrySchedule schedule(policy, 7);
    EXPECT_EQ(schedule.next(false, 10s), 100ms);
    const auto wait = schedule.next(false, std::nullopt);
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, 16ms);
    EXPECT_LE(*wait, 24ms);

    const std::vector<std::pair<const char*, double>> cases{{"0", 0.0},  {"0.25", 0.25}, {"1", 1.0},    {"2", 1.0},
                                                            {"-1", 1.0}, {"abc", 1.0},   {"0.5x", 1.0}, {"", 1.0}};
    for (const auto& [text, scale] : cases) {
        const test::ScopedEnv setting("KESTRUN_RETRY_WAIT_SCALE", text);
        EXPECT_EQ(RetryPolicy::waitScaleFromEnvironment(), scale) << text;
    }
}

TEST(RetryAfter, SecondsOrAnHttpDate)
{
    const auto now = std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + 10h;
    EXPECT_EQ(parseRetryAfter("120", now), 120000ms);
    EXPECT_EQ(parseRetryAfter("0", now), 0ms);
    EXPECT_EQ(parseRetryAfter("99999999999999", now), Milliseconds::max());
    EXPECT_EQ(parseRetryAfter("Tue, 15 Dec 2026 10:00:30 GMT", now), 30000ms);
    EXPECT_EQ(parseRetryAfter("Tue, 15 Dec 2026 09:00:00 GMT", now), 0ms); // past
    EXPECT_EQ(parseRetryAfter("Fri, 31 Dec 9999 23:59:59 GMT", now), Milliseconds::max());
    EXPECT_EQ(parseRetryAfter("Mon, 01 Jan 1601 00:00:00 GMT", now), 0ms);
    EXPECT_EQ(parseRetryAfter("Tue, 15 Dec 2026 10:00:30 GMT", now + 250ms), 29750ms);
    EXPECT_FALSE(parseRetryAfter("", now));
    EXPECT_FALSE(parseRetryAfter("-5", now));
    EXPECT_FALSE(parseRetryAfter("soon", now));
}

TEST(NetworkFault, OnlyWhatANetworkCutsShortIsTriedAgain)
{
    const std::vector<std::pair<std::shared_ptr<const Exception>, bool>> cases{
        {held(socketError(10054)), true},
        {held(socketError(10060)), true},
        {held(socketError(10061)), true},
        {held(socketError(11001)), true},
        {held(connClosedGracefully()), true},
        {held(EIdHTTPProtocolException(408, "HTTP/1.1 408 Request Timeout")), true},
        {held(EIdHTTPProtocolException(429, "HTTP/1.1 429 Too Many Requests")), true},
        {held(EIdHTTPProtocolException(500, "HTTP/1.1 500 Internal Server Error")), true},
        {held(EIdHTTPProtocolException(502, "HTTP/1.1 502 Bad Gateway")), true},
        {held(EIdHTTPProtocolException(503, "HTTP/1.1 503 Service Unavailable")), true},
        {held(EIdHTTPProtocolException(504, "HTTP/1.1 504 Gateway Timeout")), true},
        {held(EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found")), false},
        {held(EIdHTTPProtocolException(403, "HTTP/1.1 403 Forbidden")), false}, // a proxy's refusal
        {held(EIdHTTPProtocolException(407, "HTTP/1.1 407 Proxy Authentication Required")), false},
        {held(EIdHTTPProtocolException(501, "HTTP/1.1 501 Not Implemented")), false},
        {held(EIdHTTPProtocolException(-1, "garbage")), false},
        {held(EIdTLSError("The certificate of h is not from a trusted authority.")), false},
        {held(EIdReadLnMaxLineLengthExceeded("Max line length exceeded.")), false},
        {held(EFCreateError("Cannot create file x")), false},
        {held(Exception("Stream write error")), false},
        {held(EAbort()), false},
    };
    for (const auto& [error, retried] : cases)
        EXPECT_EQ(isNetworkFault(*error), retried) << error->message();
}

TEST(ContentRange, OnlyASatisfiedByteRangeInsideTheFile)
{
    const std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>> good{
        {"bytes 100-199/200", 100, 199, 200},
        {"bytes 0-0/1", 0, 0, 1},
        {"BYTES  5-9/*", 5, 9, -1},
        {" bytes 30000-99999/100000 ", 30000, 99999, 100000},
    };
    for (const auto& [text, first, last, complete] : good) {
        const auto range = parseContentRange(text);
        ASSERT_TRUE(range) << text;
        EXPECT_EQ(range->first, first);
        EXPECT_EQ(range->last, last);
        EXPECT_EQ(range->complete.value_or(-1), complete);
    }
    for (const char* bad :
         {"", "bytes", "bytes */200", "bytes 10-5/200", "bytes 0-200/200", "bytes -1-5/10", "bytes 1-+5/10",
          "items 0-1/2", "bytes 0-1", "bytes 0-1/2x", "bytes 0-99999999999999999999/*"})
        EXPECT_FALSE(parseContentRange(bad)) << bad;
}

TEST(ResumeInfo, TheSideFileRoundTripsAndAnythingElseIsNotOne)
{
    const ResumeInfo info{"http://h.example/velor07/main.zip", "Tue, 15 Dec 2026 10:00:00 GMT", 152000000};
    const std::string text = formatResumeInfo(info);
    const auto back = parseResumeInfo(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->address, info.address);
    EXPECT_EQ(back->validator, info.validator);
    EXPECT_EQ(back->length, info.length);

    const std::string cutOff = text.substr(0, text.size() - 1);
    std::string otherFirstLine = text;
    otherFirstLine[0] = 'k';
    for (const std::string& bad : {std::string(), cutOff, otherFirstLine, text.substr(0, text.find("length")),
                                   std::string(text).replace(text.find("152000000"), 9, "0"),
                                   std::string(text).replace(text.find("152000000"), 9, "15x"), std::string("junk\n")})
        EXPECT_FALSE(parseResumeInfo(bad)) << bad;
}
