// How a client waits on the network: in short slices that let its caller's window run between them, and never past
// the deadline of what it waits for
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace kestrun::net {

struct NetworkWait
{
    using Clock = std::chrono::steady_clock;

    // Runs between the slices of every wait; what it raises ends the wait (the user's stop).
    std::function<void()> onWait;
    // The longest slice.
    std::chrono::milliseconds tick{50};
    // No wait lasts past it; none when unset.
    std::optional<Clock::time_point> deadline;
};

// Waits until ready(sliceMs), one blocking check of at most sliceMs (-1: without limit), returns true: for at most
// limitMs (0 or less: no limit) and never past rules->deadline, running rules->onWait between the checks. Without
// rules, one check of the whole limit. False when a limit passed first.
template <typename Ready> bool waitInSlices(const NetworkWait* rules, int limitMs, Ready ready)
{
    using Clock = NetworkWait::Clock;
    if (!rules || (!rules->onWait && !rules->deadline))
        return ready(limitMs > 0 ? limitMs : -1);
    Clock::time_point end = limitMs > 0 ? Clock::now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
    if (rules->deadline)
        end = std::min(end, *rules->deadline);
    for (;;) {
        // rounded up, so that a check never returns just before its end and costs another slice of 0
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        const auto slice = std::clamp(left, std::chrono::milliseconds(0), std::max(rules->tick, std::chrono::milliseconds(1)));
        if (ready(static_cast<int>(slice.count())))
            return true;
        if (Clock::now() >= end)
            return false;
        if (rules->onWait)
            rules->onWait();
    }
}

} // namespace kestrun::net
