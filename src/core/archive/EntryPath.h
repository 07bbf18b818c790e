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

// False when a part of relativePath (as safeRelativePath gives it) would name something else than that file or
// folder on Windows: a ":" (a stream, or a drive), a character Windows refuses in names ("<", ">", '"', "|", "?",
// "*"), a device ("CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0".."COM9", "LPT0".."LPT9", also with the
// superscript digits ¹²³, in any case, with or without an extension), a trailing "." or blank (Windows drops them,
// so that "A.EXE." is "A.EXE"), or a control character (NUL included). Such names are refused on every system, so
// that an archive unpacks the same everywhere.
bool isWindowsSafePath(std::string_view relativePath);

} // namespace kestrun::archive
