// The pause before a transfer is tried again
#include "core/net/RetryWait.h"

#include "core/common/Log.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrun::net {

std::optional<Milliseconds> retryAfterOf(const TIdHTTP& http, const Exception& error)
{
    const auto* answer = dynamic_cast<const EIdHTTPProtocolException*>(&error);
    if (!answer || (answer->errorCode() != 503 && answer->errorCode() != 429))
        return std::nullopt;
    return parseRetryAfter(http.Response().retryAfter);
}

void pauseBeforeRetry(TIdHTTP& http, const std::string& logName, TRetryWait report, Milliseconds wait,
                      const RetrySchedule& schedule)
{
    using Clock = std::chrono::steady_clock;
    log::write(logName + ": waiting " + log::seconds(wait) + ", then try " + std::to_string(schedule.attempt()) +
               " of at most " + std::to_string(schedule.attempts()) + " since the file last went further");
    report.attempt = schedule.attempt();
    report.attempts = schedule.attempts();
    report.starting = true;
    const Clock::time_point end = Clock::now() + wait;
    for (;;) {
        report.left = std::max(Milliseconds(0), std::chrono::duration_cast<Milliseconds>(end - Clock::now()));
        if (http.OnRetryWait)
            http.OnRetryWait(http, report);
        report.starting = false;
        if (report.left <= Milliseconds(0))
            return;
        std::this_thread::sleep_for(std::min(report.left, http.Retry.tick));
    }
}

} // namespace kestrun::net
