// The installed program as the system lists it: Setup kept in the install folder, its files added to the record, and
// the entry that names its uninstall and repair commands
#include "wizard/Registration.h"

#include "core/archive/ArchiveFile.h"
#include "core/common/Log.h"
#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/net/FileStream.h"
#include "core/platform/Durability.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"
#include "core/release/ManifestText.h"
#include "core/sync/InstalledFiles.h"
#include "wizard/TfrmMain.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace kestrun::wizard {

namespace fs = std::filesystem;

std::vector<FinalFile> finalFiles(const sync::InstallRecord& record)
{
    std::vector<FinalFile> files;
    std::unordered_map<std::string, std::size_t> at; // folded path -> index in files
    for (const sync::RecordedArchive& archive : record.archives)
        for (const sync::RecordedFile& file : archive.files) {
            const auto [found, added] = at.emplace(release::asciiLowerCase(file.path), files.size());
            if (added)
                files.push_back({file, archive.check});
            else
                files[found->second] = {file, archive.check}; // a later archive wrote over it
        }
    return files;
}

std::uint64_t installedBytes(const sync::InstallRecord& record)
{
    std::uint64_t bytes = 0;
    for (const FinalFile& final : finalFiles(record))
        bytes += final.file.size;
    return bytes;
}

platform::UninstallEntry uninstallEntryFor(const std::string& installFolder, const std::string& setupName,
                                           const sync::InstallRecord& record, std::time_t now)
{
    platform::UninstallEntry entry;
    entry.key = kUninstallEntryKey;
    entry.displayName = "Kestrun 07";
    entry.displayVersion = programVersion() + (record.release ? "." + std::to_string(record.release) : "");
    entry.publisher = publisherName();
    entry.installLocation = installFolder;
    entry.displayIcon = installFolder + "KORVINAX.EXE";
    const std::uint64_t kib = (installedBytes(record) + 1023) / 1024;
    entry.estimatedSizeKiB = static_cast<std::uint32_t>(std::min<std::uint64_t>(kib, 0xffffffffu));
    char date[9] = {};
    std::tm local{};
    log::localTime(now, local);
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    entry.installDate = date;
    const std::string setup = "\"" + installFolder + setupName + "\"";
    entry.uninstallString = setup + " /uninstall";
    entry.quietUninstallString = setup + " /uninstall /unattended";
    // the modify action repairs: the system's own repair button belongs to its installer packages
    entry.modifyPath = setup + " /repair";
    entry.noRepair = true;
    return entry;
}

namespace {

// Copies the native file from over the native file to (below the native folder nativeFolder), as an unpacked entry
// replaces its file: written beside, on the disk, then renamed over it. False when it could not, or when a folder on
// the way is a link or junction, through which it would be written elsewhere.
bool copyInPlace(const std::string& from, const std::string& nativeFolder, const std::string& to)
{
    if (const std::string link = archive::linkOnTheWay(nativeFolder, to); !link.empty()) {
        log::write("Setup: not copied to " + to + ", " + link + " links elsewhere");
        return false;
    }
    std::error_code error;
    if (fs::equivalent(platform::nativeFsPath(from), platform::nativeFsPath(to), error))
        return true; // the copy runs itself (a repair)
    const fs::path target = platform::nativeFsPath(to);
    fs::create_directories(target.parent_path(), error);
    const std::string beside = (target.parent_path() / ("." + target.filename().string() + ".kestrun-setup")).string();
    if (!fs::copy_file(platform::nativeFsPath(from), platform::nativeFsPath(beside),
                       fs::copy_options::overwrite_existing, error) ||
        platform::flushToDisk(beside) || !net::TFileStream::replace(beside, to, true)) {
        fs::remove(platform::nativeFsPath(beside), error);
        return false;
    }
    return true;
}

// The catalogues beside the running program, as paths relative to its folder ("locale/fr/LC_MESSAGES/default.mo").
std::vector<std::string> catalogueFiles(const std::string& programFolder)
{
    std::vector<std::string> files;
    std::error_code error;
    const fs::path base = platform::nativeFsPath(programFolder);
    for (fs::recursive_directory_iterator it(base / "locale", error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().filename() == "default.mo")
            files.push_back(fs::relative(it->path(), base, error).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The group of the wizard's own files in nativeFolder, as they are on the disk now.
sync::RecordedArchive setupGroup(const std::string& nativeFolder, const std::vector<std::string>& paths)
{
    sync::RecordedArchive group{std::string(kSetupGroup), sync::ContentCheck::Sha256, {}};
    const sync::InstalledFiles installed = sync::filesBelow(nativeFolder);
    for (const std::string& path : paths) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(platform::nativeFsPath(nativeFolder + path), error);
        const auto state = error ? std::nullopt : installed(path, sync::ContentCheck::Sha256, size);
        if (state && state->size == size)
            group.files.push_back({path, size, state->sha256, 0});
    }
    return group;
}

} // namespace

void TfrmMain::keepSetupAndRegister(const std::string& installFolder)
{
    const std::string nativeFolder = platform::includeTrailingPathDelimiter(platform::toNative(installFolder));
    const std::string program = platform::executablePath();
    const std::string programFolder = platform::executableFolder() + "/";
    const std::string setupName = fs::path(platform::nativeFsPath(program)).filename().string();
    std::vector<std::string> kept{"DelZip179.dll", setupName};
    bool copied = !program.empty() && copyInPlace(program, nativeFolder, nativeFolder + setupName);
    for (const std::string& catalogue : catalogueFiles(programFolder)) {
        copied = copied && copyInPlace(programFolder + catalogue, nativeFolder, nativeFolder + catalogue);
        kept.push_back(catalogue);
    }
    if (!copied) {
        log::write("Setup: not kept in " + installFolder + ", the program is installed without an uninstall entry");
        return;
    }
    log::write("Setup: kept as " + installFolder + setupName);

    sync::RecordReading reading = sync::readInstallRecord(nativeFolder);
    if (!reading.ok())
        log::write("Install record: " + reading.problem + "; one is made for the files of Setup");
    sync::InstallRecord& record = reading.record;
    std::erase_if(record.archives, [](const sync::RecordedArchive& group) { return group.name == kSetupGroup; });
    record.archives.push_back(setupGroup(nativeFolder, kept));
    if (!sync::saveInstallRecord(nativeFolder, record))
        log::write("Install record: not saved in " + installFolder);

    const platform::UninstallEntry entry = uninstallEntryFor(installFolder, setupName, record, std::time(nullptr));
    const platform::EntryWriting written = platform::writeUninstallEntry(entry);
    if (written.scope == platform::EntryScope::None)
        log::write("Uninstall entry: not written, " + written.problem);
    else
        log::write(std::string("Uninstall entry: ") + entry.key + " written for " +
                   (written.scope == platform::EntryScope::Machine ? "the machine" : "the user") + ", version " +
                   entry.displayVersion + ", " + std::to_string(entry.estimatedSizeKiB) + " KiB");
}

} // namespace kestrun::wizard
