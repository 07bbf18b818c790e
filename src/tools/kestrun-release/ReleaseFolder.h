// A release folder as the maker's tool sees it: its regular files, their sizes and SHA-256, its manifest
#pragma once

#include "core/release/ReleaseManifest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun::tools {

// The regular files directly in folder (no links, no subfolders), by name, except release.manifest and the
// temporary file that writeManifestFile uses. Throws std::runtime_error when the folder cannot be read.
std::vector<std::string> releaseFileNames(const std::filesystem::path& folder);

// The size and SHA-256 of the regular file at path, read once. Throws std::runtime_error "cannot read <path>".
release::ManifestEntry hashFile(const std::filesystem::path& path, std::string name);

// Writes text as folder's file of this name (release.manifest, a side file), through a temporary file renamed over
// it. Throws std::runtime_error "cannot write <path>".
void writeFolderFile(const std::filesystem::path& folder, const std::string& name, const std::string& text);

// The bytes of folder's file of this name, at most limit bytes and one more. Throws std::runtime_error "cannot read
// <path>".
std::string readFolderFile(const std::filesystem::path& folder, const std::string& name, std::size_t limit);

// True when the file at path lies in folder or in a folder below it, as given or once links are followed.
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace kestrun::tools
