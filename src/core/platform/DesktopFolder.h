// The user's desktop folder
#pragma once

#include <string>

namespace kestrun::platform {

struct DesktopLookup
{
    bool keyOpened = false; // false: the place that names the desktop could not be opened; write no shortcut
    std::string folder;     // empty when no desktop folder is known
};

// Finds the desktop folder. Windows: the "Desktop" value of the key
// HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders, the key created when missing, the value taken
// as stored (unexpanded, up to its first NUL); throws ERegistryException ("Invalid data type for '%s'", "Failed to get
// data for '%s'") when the value is of another type or cannot be read. Linux: XDG_DESKTOP_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/Desktop when it exists, else empty.
DesktopLookup desktopFolder();

} // namespace kestrun::platform
