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

// The text of folder's release.manifest, at most the largest manifest and one byte. Throws std::runtime_error
// "cannot read <path>".
std::string readManifestFile(const std::filesystem::path& folder);

// Writes text as folder's release.manifest, through a temporary file renamed over it. Throws std::runtime_error
// "cannot write <path>".
void writeManifestFile(const std::filesystem::path& folder, const std::string& text);

} // namespace kestrun::tools
