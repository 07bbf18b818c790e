// When a download is tried again: what counts as a network fault, how many tries, how long to wait before each
#pragma once

#include "core/common/Exceptions.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace kestrun::net {

using Milliseconds = std::chrono::milliseconds;

// The rules for one file. The waits grow from firstWait, doubling, each varied by up to jitter of itself; all these
// waits of one file together stay within totalWait. A wait the server asks for with Retry-After is taken as asked,
// capped at retryAfterCap, and counts against no budget but the tries. Every wait is multiplied by waitScale.
struct RetryPolicy
{
    // Tries after the first one that brought nothing new. A try that brought the file further starts the count anew.
    int furtherTries = 5;
    Milliseconds firstWait{1000};
    Milliseconds totalWait{30000};
    Milliseconds retryAfterCap{60000};
    double jitter = 0.2;
    // 0..1; the environment variable KESTRUN_RETRY_WAIT_SCALE, when it holds such a number, else 1. Tests lower it.
    double waitScale = waitScaleFromEnvironment();
    // How often the wait reports itself (and so how soon a stop is seen).
    Milliseconds tick{50};
    // A try brings the file further when it stands at least this far beyond where the count last started anew:
    // progressBytes, or progressShare of the whole file when that is less. A server that sends a few bytes before
    // every cut so never holds the file for ever.
    std::uint64_t progressBytes = 1 << 20;
    double progressShare = 0.1;
    // Tries that get no answer at all give up once they and their waits have lasted this long since the last answer
    // (or the first try).
    Milliseconds silentLimit{180000};

    static double waitScaleFromEnvironment();
};

// True for what a network cuts short and a later try may mend: a socket failure (name lookup, connect, reset,
// time limit), a close before the end of the answer (also a TLS close without its alert), and the answers 408, 429,
// 500, 502, 503 and 504. Never for another status (a proxy's refusal included), a certificate, the local file or
// the user's stop.
bool isNetworkFault(const Exception& error);

// The wait a "Retry-After" value asks for: seconds, or an HTTP date (against now); nothing when it is neither.
std::optional<Milliseconds>
parseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The tries of one file under a policy.
class RetrySchedule
{
public:
    explicit RetrySchedule(const RetryPolicy& policy, std::uint32_t seed = std::random_device{}());

    // After a try that failed with a network fault: the wait before the next try, or nothing when no try is left.
    // progressed: the try brought the file further (RetryPolicy::progressBytes; the next try follows at once);
    // retryAfter: the wait the server asked for.
    std::optional<Milliseconds> next(bool progressed, std::optional<Milliseconds> retryAfter);
    // The number of the next try since the file last went further (2 after the first failure), and the most there are.
    int attempt() const;
    int attempts() const;

private:
    RetryPolicy m_policy;
    std::minstd_rand m_random;
    int m_failures = 0;
    Milliseconds m_waited{0};
};

} // namespace kestrun::net
