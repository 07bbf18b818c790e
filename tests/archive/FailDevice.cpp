// A disk that fills, in front of the archive engine's writes
#include "FailDevice.h"

#include <algorithm>
#include <cerrno>

namespace kestrun::test {

FailDevice::FailDevice(uint64_t room) : m_room(room), m_previous(archive::setFileWriter(this))
{
}

FailDevice::~FailDevice()
{
    archive::setFileWriter(m_previous);
}

int FailDevice::write(intptr_t handle, const char* data, std::size_t size)
{
    m_offered += size;
    const auto fits = static_cast<std::size_t>(std::min<uint64_t>(size, m_room));
    m_room -= fits;
    if (fits > 0) {
        if (const int error = archive::systemFileWriter().write(handle, data, fits))
            return error;
    }
    return fits == size ? 0 : ENOSPC;
}

uint64_t FailDevice::offered() const
{
    return m_offered;
}

} // namespace kestrun::test
