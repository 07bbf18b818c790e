// The entry lists of a release folder's archives: their side files written when signing, checked when verifying
#include "tools/kestrun-release/ReleaseEntries.h"

#include "core/release/EntryList.h"
#include "tools/kestrun-release/ArchiveEntries.h"
#include "tools/kestrun-release/ReleaseFolder.h"

namespace fs = std::filesystem;

namespace kestrun::tools {

namespace {

bool sameEntry(const release::ArchiveEntry& a, const release::ArchiveEntry& b)
{
    return a.name == b.name && a.size == b.size && a.sha256 == b.sha256 && a.offset == b.offset && a.length == b.length;
}

// The first difference between what the side file lists and what the archive holds; empty when there is none.
std::string differenceOf(const std::vector<release::ArchiveEntry>& listed,
                         const std::vector<release::ArchiveEntry>& held)
{
    for (std::size_t i = 0; i < listed.size() && i < held.size(); ++i)
        if (!sameEntry(listed[i], held[i]))
            return "entry " + std::to_string(i + 1) + " is listed as " + listed[i].name + " and holds " + held[i].name +
                   (listed[i].name == held[i].name ? " of another content or place" : "");
    if (listed.size() != held.size())
        return std::to_string(listed.size()) + " entries listed, " + std::to_string(held.size()) + " held";
    return {};
}

} // namespace

std::vector<std::string> writeEntryLists(const fs::path& folder, const std::vector<std::string>& names,
                                         const std::string& password, std::ostream& out)
{
    std::vector<std::string> archives;
    for (const std::string& name : names) {
        if (!isZipArchiveName(name))
            continue;
        release::EntryList list{hashFile(folder / name, name), listArchiveEntries(folder / name, password)};
        const std::string side = release::entryListFileName(name);
        writeFolderFile(folder, side, release::writeEntryList(list));
        out << "listed the entries of " << name << " in " << side << " (" << list.entries.size() << ")\n";
        archives.push_back(name);
    }
    return archives;
}

int verifyEntryLists(const fs::path& folder, const release::ReleaseManifest& manifest, const std::string& password,
                     std::ostream& out, std::ostream& err)
{
    int problems = 0;
    for (const std::string& archive : manifest.entryLists) {
        const std::string side = release::entryListFileName(archive);
        std::string problem;
        try {
            const std::string text = readFolderFile(folder, side, release::kMaxEntryListSize);
            const release::EntryListReading reading = release::readEntryList(text, manifest, archive);
            problem = reading.ok() ? differenceOf(reading.list.entries, listArchiveEntries(folder / archive, password))
                                   : reading.problem;
        } catch (const std::runtime_error& error) { // a file missing or unreadable is one more problem
            problem = error.what();
        }
        problems += !problem.empty();
        if (problem.empty())
            out << "ok " << archive << " entries\n";
        else
            err << "ENTRIES DIFFER " << archive << ": " << problem << "\n";
    }
    return problems;
}

} // namespace kestrun::tools
