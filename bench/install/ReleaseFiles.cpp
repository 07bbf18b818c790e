// The download server's folders of the installation benchmark
#include "ReleaseFiles.h"

#include "BenchSupport.h"
#include "core/archive/ArchiveFile.h"
#include "core/archive/ZipDirectory.h"
#include "core/sync/ArchiveEntries.h"
#include "support/TempDir.h"
#include "tools/kestrun-release/ReleaseTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace kestrun::bench {

namespace {

// The most files changeSome alters; a tree with fewer eligible files has them all altered.
constexpr std::size_t kChanged = 20;

struct Shape
{
    const char* name;
    long long bytes;
    int files;
};

Shape mainShape(long long megabytes)
{
    // The arithmetic runs left to right and the shift comes last, so the size is cut to whole MiB
    // before it becomes bytes: 250 gives 225 MiB, 5 gives 4 MiB.
    return {"main", megabytes * 9 / 10 << 20, 1800};
}

// Fills source with the archive's files (the same ones for the same shape) and zips them to zip.
void zipTree(const fs::path& source, const Shape& shape, const fs::path& zip, const std::string& password,
             const std::function<void(const fs::path& source)>& change = {})
{
    fs::remove_all(source);
    // Equal arguments give an equal tree, so two archives of one shape differ in content just
    // where change has altered files.
    makeMixedTree(source, shape.bytes, shape.files, 7);
    if (change)
        change(source);
    // Zipping "." from inside source keeps the entry names relative to the tree's root.
    const std::string command = "cd " + test::shellQuote(source.string()) + " && zip -q -r -P " +
                                test::shellQuote(password) + " " + test::shellQuote(zip.string()) + " .";
    if (std::system(command.c_str()) != 0)
        std::exit(1);
    fs::remove_all(source);
}

// Reads the archive's directory without unpacking anything. A failed open is turned into a
// directory with an error text, so that one check ends the benchmark for both kinds of failure.
sync::ArchiveEntries entriesOf(const fs::path& zip)
{
    archive::InputFile file;
    const int error = file.open(zip.string());
    const archive::ZipDirectory directory =
        error ? archive::ZipDirectory{{}, "cannot open"} : archive::readZipDirectory(file);
    if (!directory.error.empty()) {
        std::fprintf(stderr, "cannot read the directory of %s\n", zip.c_str());
        std::exit(1);
    }
    return sync::entriesOf(zip.filename().string(), file.size(), directory);
}

// 20 files spread evenly through the tree, none of them a path that a later archive (later's entries) writes over:
// their bytes reversed (a file that reads the same backwards gets its first byte changed).
void changeSome(const fs::path& source, const sync::ArchiveEntries& later)
{
    std::set<fs::path> overwritten;
    // Joined to source, the entry names compare directly with the paths the iterator below yields.
    for (const sync::SyncEntry& entry : later.entries)
        overwritten.insert(source / entry.name);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file() && !overwritten.contains(entry.path()))
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the choice of files repeatable.
    std::sort(files.begin(), files.end());
    // At least 1, as the loop divides by step and advances by it.
    const std::size_t step = std::max<std::size_t>(files.size() / kChanged, 1);
    // Starts half a step in, to take the middle of each stretch: 1800 files give step 90 and
    // indices 45, 135 up to 1755. The second condition caps the count when the division leaves a
    // remainder: 59 files give step 2 and stop after index 39, the 20th.
    for (std::size_t i = step / 2; i < files.size() && i / step < kChanged; i += step) {
        std::string bytes = test::readFile(files[i].string());
        std::string reversed(bytes.rbegin(), bytes.rend());
        if (reversed == bytes)
            reversed[0] = static_cast<char>(reversed[0] ^ 1);
        std::ofstream(files[i], std::ios::binary | std::ios::trunc) << reversed;
    }
}

} // namespace

void makeRelease(const fs::path& www, long long megabytes, const std::string& password)
{
    const fs::path velor = www / "velor07";
    if (fs::exists(velor / "upgrade.zip"))
        return;
    std::printf("building %lld MB of archives under %s\n", megabytes, www.c_str());
    fs::create_directories(velor);
    // The tree is built beside www, outside the served folder. For 250 megabytes upgrade.zip gets
    // 25 MiB.
    for (const Shape& shape : {mainShape(megabytes), Shape{"upgrade", megabytes / 10 << 20, 200}})
        zipTree(www.parent_path() / "source", shape, velor / (std::string(shape.name) + ".zip"), password);
    std::ofstream(velor / "DelZip179.dll", std::ios::binary) << std::string(1 << 20, 'E');
}

void makeNextRelease(const fs::path& www, const fs::path& next, long long megabytes, const std::string& password)
{
    const fs::path velor = next / "velor07";
    if (fs::exists(velor / "upgrade.zip"))
        return;
    std::printf("building the next release under %s\n", next.c_str());
    fs::create_directories(velor);
    // Read before main.zip is built: a change to a file that upgrade.zip replaces would not show
    // in the finished installation.
    const sync::ArchiveEntries later = entriesOf(www / "velor07/upgrade.zip");
    // megabytes has to be the value www was built with, or the trees differ in far more than the
    // chosen files.
    zipTree(next.parent_path() / "source", mainShape(megabytes), velor / "main.zip", password,
            [&](const fs::path& source) { changeSome(source, later); });
    // upgrade.zip is copied last because its presence marks the release as built in the check
    // above.
    for (const char* name : {"DelZip179.dll", "upgrade.zip"})
        fs::copy_file(www / "velor07" / name, velor / name);
}

void signRelease(const fs::path& folder, const char* secretFile)
{
    // The tool's normal output is dropped; its error text is printed when signing fails.
    std::ostringstream out, err;
    if (tools::runReleaseTool({"sign", secretFile, folder.string()}, out, err) != 0) {
        std::fprintf(stderr, "%s", err.str().c_str());
        std::exit(1);
    }
}

ChangedEntries changedEntries(const fs::path& before, const fs::path& after)
{
    std::map<std::string, std::uint32_t> crcs;
    // A ZIP directory holds the CRC-32 of the unencrypted content, so equal files match even where
    // their encrypted bytes differ.
    for (const sync::SyncEntry& entry : entriesOf(before).entries)
        crcs.emplace(entry.name, entry.crc32);
    ChangedEntries changed;
    for (const sync::SyncEntry& entry : entriesOf(after).entries) {
        ++changed.files;
        const auto found = crcs.find(entry.name);
        // A name unknown to before counts as changed; entries that exist just in before are not
        // counted.
        if (found == crcs.end() || found->second != entry.crc32) {
            ++changed.changed;
            changed.spans += entry.length;
        }
    }
    return changed;
}

} // namespace kestrun::bench
