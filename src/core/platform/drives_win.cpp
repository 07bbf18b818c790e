// Fixed drives on Windows: the letters of GetLogicalDrives whose GetDriveTypeA is DRIVE_FIXED
#include "core/platform/Drives.h"

#include <cctype>
#include <windows.h>

namespace kestrun::platform {

std::vector<Drive> fixedDrives()
{
    std::vector<Drive> drives;
    const DWORD present = GetLogicalDrives();
    for (int index = 0; index < 26; ++index) {
        if (!(present & (DWORD{1} << index)))
            continue;
        const char letter = static_cast<char>('A' + index);
        const std::string root{letter, ':', '\\'};
        if (GetDriveTypeA(root.c_str()) == DRIVE_FIXED)
            drives.push_back(Drive{letter, root});
    }
    return drives;
}

std::string fixedDriveRoot(char letter)
{
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return {};
    const std::string root{static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':', '\\'};
    return GetDriveTypeA(root.c_str()) == DRIVE_FIXED ? root : std::string();
}

char currentDriveLetter()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length < 2 || length > MAX_PATH || buffer[1] != ':')
        return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[0])));
    for (const Drive& drive : fixedDrives())
        if (drive.letter == letter)
            return letter;
    return 0;
}

} // namespace kestrun::platform
