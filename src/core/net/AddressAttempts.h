// Connecting to a host with several addresses: each in turn, within one time limit for them all
#pragma once

#include "core/common/Exceptions.h"

#include <algorithm>
#include <chrono>

namespace kestrun::net {

// Returns connectOne(address, limitMs) for the first address of the list (linked by ai_next) that connects. The
// connect limit (connectMs, 0 or less: none) holds for all the addresses together; the last address's
// EIdSocketError is the one that leaves, as a single-address attempt would report it.
template <typename Address, typename ConnectOne>
auto connectToFirst(const Address* first, int connectMs, ConnectOne connectOne)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectMs);
    for (const Address* address = first;; address = address->ai_next) {
        try {
            int limitMs = connectMs;
            if (limitMs > 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                limitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
            }
            return connectOne(*address, limitMs);
        } catch (const EIdSocketError&) {
            if (address->ai_next == nullptr)
                throw;
        }
    }
}

} // namespace kestrun::net
