// A connection that plays given bytes in pieces of a given size: the response reader without sockets
#pragma once

#include "core/net/Socket.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kestrun::test {

class MemoryConnection : public net::Connection
{
public:
    explicit MemoryConnection(std::string bytes, std::size_t pieceSize = 4096)
        : m_bytes(std::move(bytes)), m_pieceSize(std::max<std::size_t>(pieceSize, 1))
    {
    }
    void send(std::string_view data) override
    {
        m_sent += data;
    }
    std::size_t receive(char* buffer, std::size_t size) override
    {
        const std::size_t taken = std::min({size, m_pieceSize, m_bytes.size() - m_offset});
        std::memcpy(buffer, m_bytes.data() + m_offset, taken);
        m_offset += taken;
        m_largestAsk = std::max(m_largestAsk, size);
        return taken;
    }
    // The bytes handed out so far.
    std::size_t offset() const
    {
        return m_offset;
    }
    std::size_t largestAsk() const
    {
        return m_largestAsk;
    }

private:
    std::string m_bytes;
    std::size_t m_pieceSize;
    std::size_t m_offset = 0;
    std::size_t m_largestAsk = 0;
    std::string m_sent;
};

} // namespace kestrun::test
