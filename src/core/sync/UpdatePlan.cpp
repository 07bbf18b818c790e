/*
 * Decides which archive entries must be fetched, and turns that decision into log lines and the
 * installation's record. planUpdate first notes the last entry for each target path over all
 * archives, then sorts every entry into replaced, equal or fetch, asking the installed callback
 * only about final entries with a usable path. planLine and recordOf work from the finished plan,
 * and targetOf serves both planning and recording, so the two agree on paths.
 */
#include "core/sync/UpdatePlan.h"

#include "core/archive/EntryPath.h"
#include "core/release/ManifestText.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kestrun::sync {

namespace {

struct Place
{
    std::size_t archive;
    std::size_t entry;
};

// Where an entry is written: the engine's relative path (none for a name the engine refuses: such an entry is
// fetched for the engine to refuse and replaces nothing), and the key under which entries write one target, the path
// without regard to ASCII case.
struct Target
{
    std::optional<std::string> path;
    std::string key;
};

Target targetOf(const std::string& name)
{
    std::optional<std::string> path = archive::safeRelativePath(name);
    // A refused name keeps its case behind a newline, so two refused entries replace one another
    // only when their names are identical byte for byte.
    if (!path || !archive::isWindowsSafePath(*path))
        return {std::nullopt, "\n" + name};
    std::string key = release::asciiLowerCase(*path);
    return {std::move(path), std::move(key)};
}

bool isEqual(const SyncEntry& entry, ContentCheck check, const std::optional<FileState>& file)
{
    // Size goes first: the callback may leave the digests unset for a file of another size.
    if (!file || file->size != entry.size)
        return false;
    return check == ContentCheck::Sha256 ? file->sha256 == entry.sha256 : file->crc32 == entry.crc32;
}

} // namespace

UpdatePlan planUpdate(const std::vector<ArchiveEntries>& archives, const InstalledFiles& installed,
                      double wholeFileShare)
{
    std::unordered_map<std::string, Place> last;
    std::vector<std::vector<Target>> targets(archives.size());
    // This pass must cover all archives before any entry is judged, since a later archive can
    // replace an entry of an earlier one. With "Data/a.txt" in the first and "data/A.txt" in the
    // second, both keys are "data/a.txt", the assignment leaves the second's place, and the first
    // counts as replaced.
    for (std::size_t a = 0; a < archives.size(); ++a)
        for (std::size_t e = 0; e < archives[a].entries.size(); ++e) {
            targets[a].push_back(targetOf(archives[a].entries[e].name));
            last[targets[a].back().key] = {a, e};
        }

    UpdatePlan plan;
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const ArchiveEntries& source = archives[a];
        ArchivePlan& out = plan.archives.emplace_back();
        out.archive = source.archive;
        out.archiveSize = source.size;
        out.check = source.check;
        out.files = source.entries.size();
        for (std::size_t e = 0; e < source.entries.size(); ++e) {
            const Target& target = targets[a][e];
            const Place& final = last.at(target.key);
            if (final.archive != a || final.entry != e) {
                ++out.replaced;
                continue;
            }
            const SyncEntry& entry = source.entries[e];
            // A refused name has no path, so it skips the disk lookup and falls through to fetch.
            if (target.path && isEqual(entry, source.check, installed(*target.path, source.check, entry.size))) {
                out.equal.push_back(entry);
                continue;
            }
            out.fetch.push_back(entry);
            out.fetchBytes += entry.length;
        }
        // The comparison is strict: with a share of 0.5 and an archive of 1,000 bytes, 500 bytes
        // still go as spans and 501 take the whole file. The fetch list stays filled either way,
        // and recordOf relies on it.
        out.wholeFile = static_cast<double>(out.fetchBytes) > wholeFileShare * static_cast<double>(source.size);
    }
    return plan;
}

std::string formatCount(std::uint64_t count)
{
    std::string digits = std::to_string(count);
    // Working from the right leaves the positions still to come unmoved: 1234567 becomes 1234,567,
    // then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string formatByteSize(std::uint64_t size)
{
    static constexpr std::pair<std::uint64_t, const char*> kUnits[] = {
        {1000000000, "GB"}, {1000000, "MB"}, {1000, "kB"}};
    // Units run from largest to smallest because the first match wins. 999,949 bytes give "999.9
    // kB"; 999,950 would round to 1,000.0 kB, so it passes the MB threshold (1,000,000 - 50) and
    // gives "1.0 MB".
    for (const auto& [unit, name] : kUnits)
        // a size that would round to 1,000.0 of the unit below is shown in this one
        if (size >= (unit == 1000 ? unit : unit - unit / 20000)) {
            // tenths, rounded half up
            const std::uint64_t tenths = size / (unit / 10) + (size % (unit / 10) >= unit / 20 ? 1 : 0);
            return formatCount(tenths / 10) + "." + std::to_string(tenths % 10) + " " + name;
        }
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

std::string planLine(const ArchivePlan& plan)
{
    std::string line = plan.archive + ": " + formatCount(plan.equal.size()) + " of " + formatCount(plan.files) +
                       (plan.files == 1 ? " entry" : " entries") + " already installed";
    if (plan.replaced > 0)
        line += ", " + formatCount(plan.replaced) + " written over by a later entry";
    if (plan.wholeFile)
        return line + "; fetching the whole file, " + formatByteSize(plan.archiveSize);
    return line + "; fetching " + formatCount(plan.fetch.size()) +
           (plan.fetch.size() == 1 ? " entry, " : " entries, ") + formatByteSize(plan.fetchBytes) + " of " +
           formatByteSize(plan.archiveSize);
}

InstallRecord recordOf(const UpdatePlan& plan, std::uint64_t release)
{
    InstallRecord record{release, {}};
    for (const ArchivePlan& archive : plan.archives) {
        RecordedArchive& out = record.archives.emplace_back(RecordedArchive{archive.archive, archive.check, {}});
        std::vector<const SyncEntry*> entries;
        for (const std::vector<SyncEntry>* part : {&archive.equal, &archive.fetch})
            for (const SyncEntry& entry : *part)
                entries.push_back(&entry);
        // The plan split the entries into two lists; sorting by offset merges them again. Replaced
        // entries are in neither list, so they never reach the record.
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
        for (const SyncEntry* entry : entries)
            if (const Target target = targetOf(entry->name); target.path)
                out.files.push_back({*target.path, entry->size, entry->sha256, entry->crc32});
    }
    return record;
}

ReleaseOrder checkReleaseOrder(std::uint64_t manifestRelease, std::uint64_t installedRelease)
{
    // Equal numbers are allowed, so a release can be installed over itself. A manifest without a
    // number counts as 0 and is therefore Older than any recorded release, while an installed 0
    // allows everything.
    return manifestRelease < installedRelease ? ReleaseOrder::Older : ReleaseOrder::Allowed;
}

} // namespace kestrun::sync
