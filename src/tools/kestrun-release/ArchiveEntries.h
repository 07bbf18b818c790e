// The entries of a release archive as the maker's tool lists them: read, decrypted and inflated by the archive engine
#pragma once

#include "core/release/EntryList.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun::tools {

// Every entry of the zip archive at path, in its directory's order: its name, the size and SHA-256 of its content
// (decrypted with password and inflated, its CRC and any WinZip AES code checked) and the span of its stored bytes.
// Throws std::runtime_error "cannot list the entries of <path>: <what the engine found>".
std::vector<release::ArchiveEntry> listArchiveEntries(const std::filesystem::path& path, const std::string& password);

// True when name ends with ".zip" in any case: the files whose entries a release lists.
bool isZipArchiveName(const std::string& name);

} // namespace kestrun::tools
