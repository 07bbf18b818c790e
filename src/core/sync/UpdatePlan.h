// Which entries of a release's archives an installation needs: each target path's final entry compared with the
// installed file, so that only what differs travels
#pragma once

#include "core/sync/ArchiveEntries.h"
#include "core/sync/InstallRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrun::sync {

// An installed file: its size and, when its size is the one wanted, the digest the check asks for.
struct FileState
{
    std::uint64_t size = 0;
    release::Sha256Digest sha256{};
    std::uint32_t crc32 = 0;
};

// The installed file at relativePath (below the install folder, "/" separators, in the archive's spelling: the
// seam matches case as the install folder's file system does); nullopt when there is none. A file whose size is not
// sizeWanted needs no digest.
using InstalledFiles = std::function<std::optional<FileState>(const std::string& relativePath, ContentCheck check,
                                                              std::uint64_t sizeWanted)>;

struct ArchivePlan
{
    std::string archive;
    std::uint64_t archiveSize = 0;
    ContentCheck check = ContentCheck::Sha256;
    std::size_t files = 0;        // the archive's file entries
    std::size_t replaced = 0;     // entries that a later entry or archive writes over: never fetched
    std::vector<SyncEntry> equal; // entries whose installed file is equal: neither fetched nor written
    std::vector<SyncEntry> fetch; // the entries to write, in the archive's order
    std::uint64_t fetchBytes = 0; // the sum of their spans
    bool wholeFile = false;       // the spans would cost more than the given share of the archive: fetch it whole
};

struct UpdatePlan
{
    std::vector<ArchivePlan> archives; // in the order given
};

// The plan for archives unpacked in the order given (main.zip, then upgrade.zip), each later entry writing over an
// earlier one of the same target path (the engine's path rules: "\" as "/", empty and "." parts dropped, without
// regard to ASCII case). A final entry whose target is missing, of another size or of another digest is fetched; a
// name that cannot be unpacked safely is fetched too, for the engine to refuse as in any archive. An archive is
// fetched whole when its spans would cost more than wholeFileShare (0..1) of its size.
UpdatePlan planUpdate(const std::vector<ArchiveEntries>& archives, const InstalledFiles& installed,
                      double wholeFileShare);

// The log line of plan, e.g. "main.zip: 1,982 of 2,000 entries already installed; fetching 18 entries, 1.4 MB of
// 148.2 MB" ("fetching the whole file, 148.2 MB" when it is fetched whole).
std::string planLine(const ArchivePlan& plan);

// size as the log shows it: "512 bytes", "1.4 kB", "148.2 MB", "2.1 GB" (decimal units, one decimal).
std::string formatByteSize(std::uint64_t size);

// count with a "," between groups of three digits: "1,982".
std::string formatCount(std::uint64_t count);

// The record of the installation that plan leaves once carried out: per archive the files it holds in the end (equal
// or fetched), each under the path the engine writes, in the archive's order; entries the engine refuses are left out.
InstallRecord recordOf(const UpdatePlan& plan, std::uint64_t release);

enum class ReleaseOrder { Allowed, Older };

// Whether a manifest of release number manifestRelease (0 for a manifest without one) may be installed over an
// installation of installedRelease (0 when it recorded none): Older when it is lower.
ReleaseOrder checkReleaseOrder(std::uint64_t manifestRelease, std::uint64_t installedRelease);

} // namespace kestrun::sync
