// File-system helpers on paths in the wizard's form (mapped with toNative)
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrun::platform {

// True when path names an existing regular file (a folder of that name does not count).
bool fileExists(std::string_view path);

// True when path names an existing folder.
bool directoryExists(std::string_view path);

// Creates the folder with every missing parent; true when the folder exists afterwards.
bool forceDirectories(std::string_view path);

// Removes the file; false when it could not be removed.
bool deleteFile(std::string_view path);

// A native path (UTF-8 on every system, as toNative gives it) for std::filesystem, which would read a plain string
// in the ANSI code page on Windows.
std::filesystem::path nativeFsPath(std::string_view nativePath);

} // namespace kestrun::platform
