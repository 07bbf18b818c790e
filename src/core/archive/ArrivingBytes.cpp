#include "core/archive/ArrivingBytes.h"

#include <algorithm>
#include <iterator>

namespace kestrun::archive {

void ArrivingBytes::arrived(uint64_t offset, uint64_t end)
{
    if (offset >= end)
        return;
    {
        const std::lock_guard lock(m_lock);
        // merged with every range it meets or touches
        auto next = m_ranges.upper_bound(offset);
        if (next != m_ranges.begin() && std::prev(next)->second >= offset)
            --next;
        while (next != m_ranges.end() && next->first <= end) {
            offset = std::min(offset, next->first);
            end = std::max(end, next->second);
            next = m_ranges.erase(next);
        }
        m_ranges.emplace(offset, end);
    }
    m_moved.notify_all();
}

void ArrivingBytes::giveUp()
{
    {
        const std::lock_guard lock(m_lock);
        m_givenUp = true;
    }
    m_moved.notify_all();
}

void ArrivingBytes::allArrived()
{
    arrived(0, m_presentFrom);
}

bool ArrivingBytes::present(uint64_t offset, uint64_t end) const
{
    if (offset >= end)
        return true;
    const auto range = m_ranges.upper_bound(offset);
    return range != m_ranges.begin() && std::prev(range)->second >= end;
}

bool ArrivingBytes::waitFor(uint64_t offset, uint64_t size) const
{
    if (offset >= m_presentFrom)
        return true;
    const uint64_t end = std::min(offset + size, m_presentFrom);
    std::unique_lock lock(m_lock);
    m_moved.wait(lock, [&] { return present(offset, end) || m_givenUp; });
    m_readUpTo = std::max(m_readUpTo, end);
    return present(offset, end);
}

uint64_t ArrivingBytes::readUpTo() const
{
    const std::lock_guard lock(m_lock);
    return m_readUpTo;
}

} // namespace kestrun::archive
