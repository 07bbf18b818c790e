// The download server's folders of the installation benchmark: a release, the next one with a few entries of main.zip
// changed, and what the update between them has to move
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrun::bench {

// Builds www/velor07 once (kept when it is there): main.zip with ~90% of megabytes in 1,800 files, upgrade.zip with
// the rest in 200, both encrypted with password as the download server's are, and a 1 MiB DelZip179.dll. Exits the
// benchmark when zip fails.
void makeRelease(const std::filesystem::path& www, long long megabytes, const std::string& password);

// Builds next/velor07 once from the release in www: main.zip with 20 files spread through it changed to as many other
// bytes (none that upgrade.zip writes over), upgrade.zip and DelZip179.dll the same.
void makeNextRelease(const std::filesystem::path& www, const std::filesystem::path& next, long long megabytes,
                     const std::string& password);

// Signs the folder with the test release key; exits the benchmark when that fails.
void signRelease(const std::filesystem::path& folder, const char* secretFile);

// The entries of the archive after that differ from the archive before (other content or new), and the sum of their
// spans in after: from each local header through its data.
struct ChangedEntries
{
    std::size_t changed = 0;
    std::size_t files = 0; // after's file entries
    std::uint64_t spans = 0;
};
ChangedEntries changedEntries(const std::filesystem::path& before, const std::filesystem::path& after);

} // namespace kestrun::bench
