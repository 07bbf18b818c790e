// The drive list's rules: which drives it offers and which one it selects by itself
#pragma once

#include "core/platform/Drives.h"

#include <vector>

namespace kestrun::wizard {

// The selection of the list when it is first filled: the drive of the current folder when it is listed, else the
// first listed drive; 0 for an empty list.
char initialDrive(const std::vector<platform::Drive>& drives, char currentLetter);

// True when the letter (either case) names one of the computer's fixed drives.
bool isFixedDrive(char letter);

} // namespace kestrun::wizard
