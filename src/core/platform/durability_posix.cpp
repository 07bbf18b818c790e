// Files and folders flushed to the disk on POSIX systems
#include "core/platform/Durability.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrun::platform {

std::error_code flushToDisk(const std::string& nativePath)
{
    // read-only is enough for fsync, for a folder as for a file
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {errno, std::generic_category()};
    const std::error_code error =
        ::fsync(fd) == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
    ::close(fd);
    return error;
}

} // namespace kestrun::platform
