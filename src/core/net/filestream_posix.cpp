// The download's local file on POSIX systems
#include "core/net/FileStream.h"

#include "core/platform/Durability.h"
#include "core/platform/Paths.h"

#include <cerrno>
#include <cstdio>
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

// Writes the folder that holds the file at native path through to the disk, so that a rename into it outlives a
// power cut. The file is in place whatever this brings: a folder that cannot be flushed (a file system that does not
// flush folders) leaves only the rename's timing to the system.
void flushFolderOf(const std::string& native)
{
    const std::size_t slash = native.rfind('/');
    platform::flushToDisk(slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash));
}

} // namespace

TFileStream::TFileStream(const std::string& path, OpenMode mode)
{
    const std::string native = platform::toNative(path);
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (mode == OpenMode::Create ? O_TRUNC : 0);
    const int fd = native.empty() ? -1 : ::open(native.c_str(), flags, 0666);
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

std::uint64_t TFileStream::length() const
{
    struct stat info
    {
    };
    return ::fstat(descriptor(m_file), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool TFileStream::readAt(std::uint64_t offset, char* data, std::size_t size) const
{
    while (size > 0) {
        const ssize_t got = ::pread(descriptor(m_file), data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        offset += static_cast<std::uint64_t>(got);
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool TFileStream::canReplace(const std::string& path)
{
    const std::string native = platform::toNative(path);
    if (native.empty())
        return false;
    const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info
    {
    };
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

void TFileStream::flush()
{
    int result = 0;
    do
        result = ::fdatasync(descriptor(m_file));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        raiseWriteError();
}

bool TFileStream::replace(const std::string& from, const std::string& to, bool durable)
{
    const std::string nativeFrom = platform::toNative(from);
    const std::string nativeTo = platform::toNative(to);
    if (nativeFrom.empty() || nativeTo.empty() || ::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0)
        return false;
    if (durable)
        flushFolderOf(nativeTo);
    return true;
}

// ftruncate leaves the new part a hole: nothing is written and no disk space is taken until the bytes arrive. A
// length that is already right is left alone: ext4 flushes a file cut to 0 bytes when it is closed (auto_da_alloc),
// which makes the close of a whole download, and the removal of the archive after it, wait for the disk.
bool TFileStream::resize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    return length() == size || ::ftruncate(descriptor(m_file), static_cast<off_t>(size)) == 0;
}

// Files grow sparsely here: there is no room to ask for ahead, only the size itself to check.
bool TFileStream::hasRoomFor(std::uint64_t size)
{
    return size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

} // namespace kestrun::net
