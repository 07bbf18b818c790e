// The machine and the temporary folder on POSIX systems
#include "core/platform/SystemInfo.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace kestrun::platform {

std::string systemDescription()
{
    utsname names{};
    if (::uname(&names) != 0)
        return "unknown";
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    std::string result = folder && *folder ? folder : "/tmp";
    if (result.back() != '/')
        result += '/';
    return result;
}

} // namespace kestrun::platform
