// A name lookup bounded in time: getaddrinfo has no time limit of its own, so it runs on a worker thread
#pragma once

#include "core/net/BoundedWork.h"
#include "core/net/Socket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrun::net {

// What getaddrinfo gave: its status and, for 0, the addresses, freed with the given function.
template <typename AddrInfo> struct LookupResult
{
    int status = 0;
    std::unique_ptr<AddrInfo, void (*)(AddrInfo*)> addresses{nullptr, nullptr};
};

// Runs lookup (which must not throw) for host and port with hints and waits at most limitMs (0 or less: no limit)
// for it, as rules (may be null) say. Nothing when the limit passed first: the lookup then ends on its worker thread in
// its own time and its addresses are freed there. When no thread can be started, the lookup runs on the calling
// thread, without a limit.
template <typename AddrInfo>
std::optional<LookupResult<AddrInfo>> lookUpWithin(const NameLookup& lookup, void (*release)(AddrInfo*),
                                                   const std::string& host, std::uint16_t port, const AddrInfo& hints,
                                                   int limitMs, const NetworkWait* rules)
{
    return runWithin<LookupResult<AddrInfo>>(
        [lookup, release, host, service = std::to_string(port), hints] {
            AddrInfo* found = nullptr;
            const int status = lookup(host.c_str(), service.c_str(), &hints, &found);
            return LookupResult<AddrInfo>{status, {status == 0 ? found : nullptr, release}};
        },
        limitMs, rules);
}

} // namespace kestrun::net
