// Work that has no time limit of its own (a name lookup, the system's proxy detection), waited for within one
#pragma once

#include "core/net/NetworkWait.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrun::net {

// Runs work (which must not throw and must hold copies of all it reads) on a thread of its own and waits for its
// result at most limitMs (0 or less: no limit), as rules (may be null) say. Nothing when the limit passed first:
// the work then ends on its thread in its own time. When no thread can be started, work runs on the calling thread,
// without a limit.
template <typename Result, typename Work> std::optional<Result> runWithin(Work work, int limitMs, const NetworkWait* rules)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    const auto shared = std::make_shared<Shared>();
    auto run = [shared, work]() mutable {
        Result result = work();
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_one();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        return work();
    }
    const auto arrived = [&] { return shared->result.has_value(); };
    // the lock is held only within a check, never while rules->onWait runs
    const bool finished = waitInSlices(rules, limitMs, [&](int sliceMs) {
        std::unique_lock lock(shared->mutex);
        if (sliceMs < 0) {
            shared->done.wait(lock, arrived);
            return true;
        }
        return shared->done.wait_for(lock, std::chrono::milliseconds(sliceMs), arrived);
    });
    if (!finished)
        return std::nullopt;
    const std::lock_guard lock(shared->mutex);
    return std::move(shared->result);
}

} // namespace kestrun::net
