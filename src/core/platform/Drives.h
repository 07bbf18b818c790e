// The computer's fixed drives
#pragma once

#include <string>
#include <vector>

namespace kestrun::platform {

struct Drive
{
    char letter;      // upper case
    std::string root; // native folder of the drive's root ("C:\" on Windows)
};

// The fixed drives (hard disks), in letter order. On Linux: the drives of the Wine prefix ($WINEPREFIX, else
// ~/.wine) whose dosdevices entries resolve to folders; without a prefix, one drive C rooted at the home folder.
std::vector<Drive> fixedDrives();

// The root of the fixed drive with this letter (either case), or "" when there is none; fixedDrives() for one
// letter, without looking at the others.
std::string fixedDriveRoot(char letter);

// The letter of the fixed drive whose root holds the current folder, or 0 when there is none.
char currentDriveLetter();

} // namespace kestrun::platform
