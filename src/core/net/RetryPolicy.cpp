// When a download is tried again
#include "core/net/RetryPolicy.h"

#include "core/net/CookieJar.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kestrun::net {

double RetryPolicy::waitScaleFromEnvironment()
{
    const char* text = std::getenv("KESTRUN_RETRY_WAIT_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    // only ever shorter: the setting exists so that tests need not wait
    return (*end == '\0' && scale >= 0.0 && scale <= 1.0) ? scale : 1.0;
}

bool isNetworkFault(const Exception& error)
{
    if (dynamic_cast<const EIdSocketError*>(&error) || dynamic_cast<const EIdConnClosedGracefully*>(&error))
        return true;
    if (const auto* answer = dynamic_cast<const EIdHTTPProtocolException*>(&error)) {
        const int code = answer->errorCode();
        return code == 408 || code == 429 || code == 500 || code == 502 || code == 503 || code == 504;
    }
    return false;
}

std::optional<Milliseconds> parseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now)
{
    if (value.empty())
        return std::nullopt;
    // further ahead than any wait anyone would ask for (nine digits of seconds): as long as the longest wait allowed
    constexpr std::chrono::seconds farAhead{999999999};
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        if (value.size() > 9)
            return Milliseconds::max();
        return std::chrono::seconds(std::stol(std::string(value)));
    }
    const auto date = parseCookieDate(value);
    if (!date)
        return std::nullopt;
    // counted in whole seconds first: a date centuries away does not fit the clock's own finer unit
    const auto second = std::chrono::floor<std::chrono::seconds>(now);
    const std::chrono::seconds ahead = *date - second;
    if (ahead <= std::chrono::seconds(0))
        return Milliseconds(0);
    if (ahead > farAhead)
        return Milliseconds::max();
    return ahead - std::chrono::duration_cast<Milliseconds>(now - second);
}

RetrySchedule::RetrySchedule(const RetryPolicy& policy, std::uint32_t seed) : m_policy(policy), m_random(seed)
{
}

std::optional<Milliseconds> RetrySchedule::next(bool progressed, std::optional<Milliseconds> retryAfter)
{
    m_failures = progressed ? 1 : m_failures + 1;
    if (m_failures > m_policy.furtherTries)
        return std::nullopt;
    Milliseconds wait{0};
    if (retryAfter) {
        wait = std::min(*retryAfter, m_policy.retryAfterCap);
    } else if (!progressed) {
        // a connection that delivered a moment ago is tried again at once; one that brought nothing waits longer
        // each time
        const Milliseconds left = m_policy.totalWait - m_waited;
        if (left <= Milliseconds(0))
            return std::nullopt;
        std::uniform_real_distribution<double> spread(1.0 - m_policy.jitter, 1.0 + m_policy.jitter);
        const double grown =
            static_cast<double>(m_policy.firstWait.count()) * static_cast<double>(1LL << std::min(m_failures - 1, 20));
        wait = std::min(left, Milliseconds(static_cast<long long>(grown * spread(m_random))));
        m_waited += wait; // what the server asks for is its own: it never uses up the file's own waits
    }
    return Milliseconds(static_cast<long long>(static_cast<double>(wait.count()) * m_policy.waitScale));
}

int RetrySchedule::attempt() const
{
    return m_failures + 1;
}

int RetrySchedule::attempts() const
{
    return m_policy.furtherTries + 1;
}

} // namespace kestrun::net
