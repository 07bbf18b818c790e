// The desktop folder on Linux: the XDG user folders, else ~/Desktop
#include "core/platform/DesktopFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrun::platform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs ("$HOME/..." or an absolute path), or empty.
std::string xdgDesktop(const std::string& home)
{
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

} // namespace

DesktopLookup desktopFolder()
{
    const std::string home = environment("HOME");
    DesktopLookup lookup;
    lookup.keyOpened = true;
    lookup.folder = xdgDesktop(home);
    std::error_code error;
    if (lookup.folder.empty() && !home.empty() && std::filesystem::is_directory(home + "/Desktop", error))
        lookup.folder = home + "/Desktop";
    return lookup;
}

} // namespace kestrun::platform
