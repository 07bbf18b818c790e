// The entry lists of a release folder's archives: their side files written when signing, checked when verifying
#pragma once

#include "core/release/ReleaseManifest.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kestrun::tools {

// Lists the entries of each zip archive among names (the folder's files) into its side file "<archive>.entries" in
// folder, and says so on out. Returns the archives, in the order of names. Throws std::runtime_error when an archive
// cannot be listed whole with password or a side file cannot be written.
std::vector<std::string> writeEntryLists(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                         const std::string& password, std::ostream& out);

// Checks, for each archive whose entries the (signature-checked) manifest lists, that its side file is the listed one
// and that the archive holds exactly those entries. "ok <archive> entries" goes to out, each problem to err.
// Returns the number of problems.
int verifyEntryLists(const std::filesystem::path& folder, const release::ReleaseManifest& manifest,
                     const std::string& password, std::ostream& out, std::ostream& err);

} // namespace kestrun::tools
