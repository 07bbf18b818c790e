// Windows-form paths mapped onto the drives of the Wine prefix (or the home folder as drive C), names matched
// without regard to case below a drive's root as Wine matches them
#include "core/platform/Drives.h"
#include "core/platform/NameMatching.h"
#include "core/platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kestrun::platform {

namespace {

std::string slashed(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// "X:..." with any character before the colon: only a letter can name a drive, anything else maps nowhere
bool hasDrive(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':';
}

} // namespace

std::string toNative(std::string_view path)
{
    if (hasDrive(path)) {
        const std::string root = fixedDriveRoot(path[0]);
        return root.empty() ? std::string() : resolveBelow(root, path.substr(2));
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        return {}; // network paths have no place here
    if (!path.empty() && path[0] == '\\') {
        const char current = currentDriveLetter();
        return resolveBelow(current ? fixedDriveRoot(current) : std::string("/"), path);
    }
    return slashed(path);
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

std::string executableFolder()
{
    const std::string program = executablePath();
    return program.substr(0, program.empty() ? 0 : program.find_last_of('/'));
}

std::string toWindowsForm(std::string_view nativePath)
{
    if (nativePath.empty() || nativePath[0] != '/')
        return std::string(nativePath);
    const Drive* best = nullptr;
    std::size_t bestLength = 0;
    const auto drives = fixedDrives();
    for (const Drive& drive : drives) {
        std::string root = drive.root;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        const bool inside = root == "/" || (nativePath.substr(0, root.size()) == root &&
                                            (nativePath.size() == root.size() || nativePath[root.size()] == '/'));
        if (inside && (!best || root.size() > bestLength)) {
            best = &drive;
            bestLength = root == "/" ? 0 : root.size();
        }
    }
    if (!best)
        return std::string(nativePath);
    std::string result{best->letter, ':'};
    std::string rest(nativePath.substr(bestLength));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (rest.empty() || rest.front() != '\\')
        result += '\\';
    return result + rest;
}

} // namespace kestrun::platform
