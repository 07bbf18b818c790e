// The release key built in (see Settings.h); nothing else lives here, so a test program can link another in its place
#include "core/common/Settings.h"

#include "core/common/BuildSettings.h"

namespace kestrun {

std::string releaseKey()
{
    return build::releaseKey;
}

} // namespace kestrun
