// Where an archive entry may be written: its name turned into a path that stays below the base folder
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrun::archive {

// The entry name as a relative path with "/" separators ("\" counts as a separator too), with empty and "."
// parts dropped. nullopt when the name is absolute, carries a drive ("C:"), has a ".." part anywhere, or is
// left with no part at all: such an entry would land outside the base folder or on the folder itself.
std::optional<std::string> safeRelativePath(std::string_view entryName);

} // namespace kestrun::archive
