// The drive list's rules
#include "wizard/DriveChoice.h"

#include <cctype>

namespace kestrun::wizard {

namespace {

char upper(char letter)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

} // namespace

char initialDrive(const std::vector<platform::Drive>& drives, char currentLetter)
{
    for (const platform::Drive& drive : drives)
        if (currentLetter && drive.letter == upper(currentLetter))
            return drive.letter;
    return drives.empty() ? 0 : drives.front().letter;
}

bool isFixedDrive(char letter)
{
    for (const platform::Drive& drive : platform::fixedDrives())
        if (drive.letter == upper(letter))
            return true;
    return false;
}

} // namespace kestrun::wizard
