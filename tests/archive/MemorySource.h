// An archive's bytes held in memory, for tests and fuzzers of the directory reader
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrun::test {

class MemorySource : public archive::ByteSource
{
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes))
    {
    }

    uint64_t size() const override
    {
        return m_bytes.size();
    }

    int readAt(uint64_t offset, void* out, std::size_t size) const override
    {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            return EIO;
        if (size > 0)
            std::memcpy(out, m_bytes.data() + offset, size);
        return 0;
    }

private:
    std::string m_bytes;
};

} // namespace kestrun::test
