// Files in use on POSIX systems: a file is replaced by renaming over it whoever holds it open, so none is in use
#include "core/platform/FilesInUse.h"

namespace kestrun::platform {

bool filesCanBeInUse()
{
    return false;
}

FilesInUse filesInUse(const std::vector<std::string>&)
{
    return {};
}

} // namespace kestrun::platform
