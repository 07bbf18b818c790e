// The cookie jar: attributes, matching and expiry
#include "core/net/CookieJar.h"

#include <gtest/gtest.h>

using namespace kestrun::net;
using namespace std::chrono;

namespace {

const CookieJar::Clock::time_point now = sys_days(year(2026) / 12 / 15) + hours(4);

} // namespace

TEST(CookieJar, DatesInTheUsualFormsAreRead)
{
    const auto expected = sys_days(year(2015) / 10 / 21) + hours(7) + minutes(28);
    EXPECT_EQ(parseCookieDate("Wed, 21 Oct 2015 07:28:00 GMT"), expected);
    EXPECT_EQ(parseCookieDate("Wednesday, 21-Oct-15 07:28:00 GMT"), expected);
    EXPECT_EQ(parseCookieDate("Wed Oct 21 07:28:00 2015"), expected);
    EXPECT_FALSE(parseCookieDate("tomorrow"));
    EXPECT_FALSE(parseCookieDate("Wed, 31 Feb 2015 07:28:00 GMT"));
}

TEST(CookieJar, CookiesGoBackToTheAddressesTheyMatch)
{
    CookieJar jar;
    jar.store("sid=1; Path=/velor07", "Download.Example.com", "/velor07/main.zip", false, now);
    jar.store("wide=2; Domain=.example.com; Path=/", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("here=3", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("foreign=4; Domain=other.com", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("secure=5; Secure", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("novalue", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("split=b\rInjected: yes", "download.example.com", "/velor07/main.zip", false, now);
    jar.store("lookalike=6; Domain=example.com", "badexample.com", "/velor07/main.zip", false, now);

    EXPECT_EQ(jar.size(), 3u);
    EXPECT_EQ(jar.header("download.example.com", "/velor07/data.zip", false, now), "sid=1; here=3; wide=2");
    EXPECT_EQ(jar.header("mirror.example.com", "/velor07/data.zip", false, now), "wide=2");
    EXPECT_EQ(jar.header("download.example.com", "/velor07x", false, now), "wide=2");
    EXPECT_EQ(jar.header("example.org", "/", false, now), "");
    EXPECT_EQ(jar.header("example.com", "/", false, now), "wide=2");
    EXPECT_EQ(jar.header("badexample.com", "/", false, now), "");
}

TEST(CookieJar, ExpiredCookiesAreDroppedAndReplacementsKeepTheirPlace)
{
    CookieJar jar;
    jar.store("a=1; Max-Age=60", "h", "/", false, now);
    jar.store("b=2; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "h", "/", false, now);
    jar.store("c=3; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "h", "/", false, now);
    jar.store("a=9; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", "h", "/", false, now);
    EXPECT_EQ(jar.header("h", "/", false, now), "a=9; b=2");
    EXPECT_EQ(jar.header("h", "/", false, now + seconds(61)), "b=2");
    jar.store("b=x; Max-Age=0", "h", "/", false, now);
    EXPECT_EQ(jar.header("h", "/", false, now), "a=9");
}

TEST(CookieJar, FarExpiryTimesAreKeptWithoutOverflow)
{
    CookieJar jar;
    jar.store("late=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "h", "/", false, now);
    jar.store("long=2; Max-Age=99999999999999999999", "h", "/", false, now);
    EXPECT_EQ(jar.header("h", "/", false, now + years(200)), "late=1; long=2");
}

TEST(CookieJar, TheJarHoldsABoundedNumberOfCookies)
{
    CookieJar jar;
    for (int i = 0; i < 1000; ++i)
        jar.store("c" + std::to_string(i) + "=v", "h", "/", false, now);
    EXPECT_EQ(jar.size(), CookieJar::maxCookies);
    EXPECT_TRUE(jar.header("h", "/", false, now).ends_with("c999=v"));
}

TEST(CookieJar, SecureCookiesComeOnlyFromAndGoOnlyToSecureRequests)
{
    CookieJar jar;
    jar.store("plain=1", "h", "/", false, now);
    jar.store("sneaked=2; Secure", "h", "/", false, now); // plain HTTP cannot set it
    jar.store("tls=3; Secure", "h", "/", true, now);
    jar.store("both=4", "h", "/", true, now);
    EXPECT_EQ(jar.size(), 3u);
    EXPECT_EQ(jar.header("h", "/", true, now), "plain=1; tls=3; both=4");
    EXPECT_EQ(jar.header("h", "/", false, now), "plain=1; both=4");
}
