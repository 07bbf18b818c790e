// Fixed drives on Linux: the dosdevices entries of the Wine prefix, else the home folder as drive C
#include "core/platform/Drives.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrun::platform {

namespace {

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

fs::path prefixFolder()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix && *prefix)
        return prefix;
    return fs::path(homeFolder()) / ".wine";
}

// The folder the dosdevices entry of a lower-case letter resolves to, or "" when it names no folder.
std::string resolvedEntry(const fs::path& dosdevices, char letter)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(dosdevices / std::string{letter, ':'}, error);
    return !error && fs::is_directory(resolved, error) ? resolved.string() : std::string();
}

} // namespace

std::vector<Drive> fixedDrives()
{
    std::vector<Drive> drives;
    const fs::path dosdevices = prefixFolder() / "dosdevices";
    std::error_code error;
    if (!fs::is_directory(dosdevices, error))
        return {Drive{'C', homeFolder()}};
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (std::string root = resolvedEntry(dosdevices, letter); !root.empty())
            drives.push_back(Drive{static_cast<char>(std::toupper(letter)), std::move(root)});
    return drives;
}

std::string fixedDriveRoot(char letter)
{
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return {};
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const fs::path dosdevices = prefixFolder() / "dosdevices";
    std::error_code error;
    if (!fs::is_directory(dosdevices, error))
        return lower == 'c' ? homeFolder() : std::string();
    return resolvedEntry(dosdevices, lower);
}

char currentDriveLetter()
{
    std::error_code error;
    const std::string current = fs::current_path(error).string();
    if (error)
        return 0;
    char best = 0;
    std::size_t bestLength = 0;
    for (const Drive& drive : fixedDrives()) {
        const std::string& root = drive.root;
        const bool inside = root == "/" || (current.compare(0, root.size(), root) == 0 &&
                                            (current.size() == root.size() || current[root.size()] == '/'));
        const std::size_t length = root == "/" ? 0 : root.size();
        if (inside && (!best || length > bestLength)) {
            best = drive.letter;
            bestLength = length;
        }
    }
    return best;
}

} // namespace kestrun::platform
