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

} // namespace

std::vector<Drive> fixedDrives()
{
    std::vector<Drive> drives;
    const fs::path dosdevices = prefixFolder() / "dosdevices";
    std::error_code error;
    if (!fs::is_directory(dosdevices, error))
        return {Drive{'C', homeFolder()}};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const fs::path entry = dosdevices / std::string{letter, ':'};
        const fs::path resolved = fs::canonical(entry, error);
        if (!error && fs::is_directory(resolved, error))
            drives.push_back(Drive{static_cast<char>(std::toupper(letter)), resolved.string()});
    }
    return drives;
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
