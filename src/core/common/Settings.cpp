// The fixed settings of the wizard that come with the build
#include "core/common/Settings.h"

#include "core/common/BuildSettings.h"

#include <cstdlib>

namespace kestrun {

std::string programVersion()
{
    return build::version;
}

std::string publisherName()
{
    return build::publisher;
}

std::string downloadBaseAddress()
{
    const char* fromEnvironment = std::getenv("KESTRUN_DOWNLOAD_BASE");
    if (fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return build::downloadBase;
}

std::string builtInDownloadBaseAddress()
{
    return build::downloadBase;
}

bool releaseKeyBuiltIn()
{
    return !releaseKey().empty();
}

std::string archivePassword()
{
    return build::archivePassword;
}

} // namespace kestrun
