// The text of the box that names files other programs hold, before they are replaced or removed
#pragma once

#include <string>
#include <vector>

namespace kestrun::wizard {

// The held files (the first ten, then how many more) and the programs holding them, one a line ("\r").
std::string heldFilesText(const std::vector<std::string>& files, const std::vector<std::string>& programs);

// items separated by ", ".
std::string joinedNames(const std::vector<std::string>& items);

} // namespace kestrun::wizard
