// Paths in the wizard's Windows form ("C:\VELOR07\") and their place on the native file system
#pragma once

#include <string>
#include <string_view>

namespace kestrun::platform {

// True for '\' and '/'.
bool isPathDelimiter(char c);

// path with a "\" added when it ends with neither "\" nor "/" (an empty path becomes "\").
std::string includeTrailingPathDelimiter(std::string_view path);

// The folder part of path: everything up to and including its last "\", "/" or ":"; empty when there is none.
std::string extractFilePath(std::string_view path);

// Where path lies on the native file system. "X:\a\b" -> root of drive X + "/a/b"; "\a" -> root of the
// current drive + "/a"; below a drive's root, names match existing ones without regard to case as on a Windows
// drive (see resolveBelow); a path starting with "/" stays native with "\" turned into "/", and a relative path
// stays relative, both as given. Returns an empty text when the path names a drive that does not exist, so that
// every file operation on it fails as it would on Windows.
std::string toNative(std::string_view path);

// The Windows form of a native absolute path that lies inside a drive root ("X:\a\b"); other paths are
// returned unchanged.
std::string toWindowsForm(std::string_view nativePath);

// The native folder of the running program (UTF-8), without a trailing delimiter; empty when unknown.
std::string executableFolder();

// The native path (UTF-8) of the running program's file; empty when unknown.
std::string executablePath();

} // namespace kestrun::platform
