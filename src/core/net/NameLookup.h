// A name lookup bounded in time: getaddrinfo has no time limit of its own, so it runs on a worker thread
#pragma once

#include "core/net/Socket.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace kestrun::net {

// What getaddrinfo gave: its status and, for 0, the addresses, freed with the given function.
template <typename AddrInfo> struct LookupResult
{
    int status = 0;
    std::unique_ptr<AddrInfo, void (*)(AddrInfo*)> addresses{nullptr, nullptr};
};

// Runs lookup (which must not throw) for host and port with hints and waits at most limitMs (0 or less: no limit)
// for it, as rules (may be null) say. Nothing when the limit passed first: the lookup then ends on its worker thread in its own time and its
// addresses are freed there. When no thread can be started, the lookup runs on the calling thread, without a limit.
template <typename AddrInfo>
std::optional<LookupResult<AddrInfo>> lookUpWithin(const NameLookup& lookup, void (*release)(AddrInfo*),
                                                   const std::string& host, std::uint16_t port, const AddrInfo& hints,
                                                   int limitMs, const NetworkWait* rules)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<LookupResult<AddrInfo>> result;
    };
    const auto shared = std::make_shared<Shared>();
    // the worker holds copies of everything it reads, since it may outlive this call
    auto work = [shared, lookup, release, host, service = std::to_string(port), hints] {
        AddrInfo* found = nullptr;
        const int status = lookup(host.c_str(), service.c_str(), &hints, &found);
        LookupResult<AddrInfo> result{status, {status == 0 ? found : nullptr, release}};
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_one();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
    const auto arrived = [&] { return shared->result.has_value(); };
    // the lock is held only within a check, never while rules->onWait runs
    const bool found = waitInSlices(rules, limitMs, [&](int sliceMs) {
        std::unique_lock lock(shared->mutex);
        if (sliceMs < 0) {
            shared->done.wait(lock, arrived);
            return true;
        }
        return shared->done.wait_for(lock, std::chrono::milliseconds(sliceMs), arrived);
    });
    if (!found)
        return std::nullopt;
    const std::lock_guard lock(shared->mutex);
    return std::move(shared->result);
}

} // namespace kestrun::net
