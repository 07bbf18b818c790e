// The log's file and clock on POSIX systems
#include "core/common/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestrun::log {

std::FILE* openLogFile(const std::string& nativePath, bool mustBeNew)
{
    // a new file in a shared folder such as /tmp: neither a file nor a link that someone else put there is followed
    const int flags = mustBeNew ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}

void localTime(std::time_t seconds, std::tm& local)
{
    ::localtime_r(&seconds, &local);
}

} // namespace kestrun::log
