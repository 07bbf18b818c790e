// The stream that drops a response body
#include "core/net/OutputStream.h"

namespace kestrun::net {

void DiscardStream::write(const char*, std::size_t size)
{
    m_position += size;
}

std::uint64_t DiscardStream::position() const
{
    return m_position;
}

bool DiscardStream::setSize(std::uint64_t)
{
    return true;
}

} // namespace kestrun::net
