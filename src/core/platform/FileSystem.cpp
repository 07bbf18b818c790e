// File-system helpers on paths in the wizard's form
#include "core/platform/FileSystem.h"

#include "core/platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrun::platform {

bool fileExists(std::string_view path)
{
    const std::string native = toNative(path);
    std::error_code error;
    return !native.empty() && fs::is_regular_file(nativeFsPath(native), error);
}

bool directoryExists(std::string_view path)
{
    const std::string native = toNative(path);
    std::error_code error;
    return !native.empty() && fs::is_directory(nativeFsPath(native), error);
}

bool forceDirectories(std::string_view path)
{
    const std::string native = toNative(path);
    if (native.empty())
        return false;
    const fs::path folder = nativeFsPath(native);
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

bool deleteFile(std::string_view path)
{
    const std::string native = toNative(path);
    std::error_code error;
    return !native.empty() && fs::remove(nativeFsPath(native), error);
}

std::filesystem::path nativeFsPath(std::string_view nativePath)
{
    return fs::path(std::u8string(nativePath.begin(), nativePath.end()));
}

} // namespace kestrun::platform
