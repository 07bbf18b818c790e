// The download's local file on POSIX systems
#include "core/net/FileStream.h"

#include "core/platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun::net {

namespace {

int descriptor(std::intptr_t file)
{
    return static_cast<int>(file);
}

} // namespace

TFileStream::TFileStream(const std::string& path)
{
    const std::string native = platform::toNative(path);
    const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        raiseCreateError(path);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        raiseCreateError(path);
    }
    m_file = fd;
}

void TFileStream::close() noexcept
{
    ::close(descriptor(m_file));
}

void TFileStream::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor(m_file), data, size, static_cast<off_t>(m_position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            raiseWriteError();
        m_position += static_cast<std::uint64_t>(written);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// ftruncate leaves the new part a hole: nothing is written and no disk space is taken until the bytes arrive
bool TFileStream::resize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    return ::ftruncate(descriptor(m_file), static_cast<off_t>(size)) == 0;
}

} // namespace kestrun::net
