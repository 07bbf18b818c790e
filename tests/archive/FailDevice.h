// A disk that fills, put in front of the archive engine's writes (after KeePassXC's tests/FailDevice)
#pragma once

#include "core/archive/ArchiveFile.h"

#include <cstdint>
#include <limits>

namespace kestrun::test {

// While it lives, every OutputFile writes through it: the first room bytes in all reach the files, then each write
// puts what still fits and fails with ENOSPC, as a full disk does. It counts the bytes it was handed. Its other calls
// are the system's.
class FailDevice : public archive::FileWriter
{
public:
    explicit FailDevice(uint64_t room = std::numeric_limits<uint64_t>::max());
    ~FailDevice() override;
    FailDevice(const FailDevice&) = delete;
    FailDevice& operator=(const FailDevice&) = delete;

    int write(intptr_t handle, const char* data, std::size_t size) override;
    // The bytes the engine tried to write so far.
    uint64_t offered() const;

private:
    uint64_t m_room;
    uint64_t m_offered = 0;
    archive::FileWriter* m_previous;
};

} // namespace kestrun::test
