// Read-only files on POSIX systems: no write permission for anyone
#include "support/FileProtection.h"

#include <stdexcept>
#include <sys/stat.h>

namespace kestrun::test {

void protectFile(const std::string& path)
{
    if (::chmod(path.c_str(), 0444) != 0)
        throw std::runtime_error("cannot protect " + path);
}

bool isProtected(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

} // namespace kestrun::test
