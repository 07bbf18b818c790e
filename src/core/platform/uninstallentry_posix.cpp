// The installed program's entry on POSIX systems, which keep no list of installed programs: nothing is written
#include "core/platform/UninstallEntry.h"

#include <filesystem>
#include <system_error>

namespace kestrun::platform {

EntryWriting writeUninstallEntry(const UninstallEntry&)
{
    return {EntryScope::None, "this system keeps no list of installed programs"};
}

bool removeUninstallEntry(const std::string&)
{
    return true;
}

bool removeProgramFile(const std::string& nativePath)
{
    // a running program's file may go: the process keeps its image
    std::error_code error;
    return std::filesystem::remove(nativePath, error) || !std::filesystem::exists(nativePath, error);
}

void removeParkedProgramFiles()
{
}

} // namespace kestrun::platform
