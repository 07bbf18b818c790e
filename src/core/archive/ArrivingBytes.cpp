#include "core/archive/ArrivingBytes.h"

#include <algorithm>

namespace kestrun::archive {

void ArrivingBytes::arrived(uint64_t end)
{
    {
        const std::lock_guard lock(m_lock);
        m_end = std::max(m_end, end);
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

bool ArrivingBytes::waitFor(uint64_t offset, uint64_t size) const
{
    if (offset >= m_presentFrom)
        return true;
    const uint64_t end = std::min(offset + size, m_presentFrom);
    std::unique_lock lock(m_lock);
    m_moved.wait(lock, [&] { return m_end >= end || m_givenUp; });
    return m_end >= end;
}

} // namespace kestrun::archive
