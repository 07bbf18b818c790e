// The components' archives fetched as far as they differ from what is installed: each archive's entries found first
// (the signed entry list, or the archive's own directory read from the end of the file), compared with the installed
// files, then only the entries that differ fetched and unpacked; over an installed release they take their places
// together at the end
#include "wizard/TfrmMain.h"

#include "core/archive/ArchiveFile.h"
#include "core/archive/ArrivingBytes.h"
#include "core/archive/LocalDirectory.h"
#include "core/archive/StagedFiles.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/common/SystemError.h"
#include "core/i18n/Translate.h"
#include "core/net/PartialDownload.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NameMatching.h"
#include "core/platform/Paths.h"
#include "core/release/EntryList.h"
#include "core/sync/EntryProofs.h"
#include "core/sync/InstalledFiles.h"
#include "core/sync/RemoteArchive.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unordered_set>
#include <utility>

namespace kestrun::wizard {

namespace {

// The window's thread looks at an unpacking that outlasts its download this often, its messages running between.
constexpr auto kUnpackingSlice = std::chrono::milliseconds(20);
// Spans cost more than the whole file past this share of it: a first install fetches its archives whole.
constexpr double kWholeFileShare = 0.75;
// Spans this close together travel as one range: a few kB more on the wire beats another range in the request.
constexpr std::uint64_t kSpanGap = 16 * 1024;
// For an archive needed nearly whole, one range over the few entries it does not need.
constexpr std::uint64_t kWholeFileGap = 1024 * 1024;

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(platform::nativeFsPath(platform::toNative(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] void refuseArchive(const std::string& path, const std::string& reason)
{
    throw Exception(Translate("Unzip Error:") +
                    formatCodeText(archive::ZipError::OpenArchive, "Cannot open archive " + path + ": " + reason));
}

[[noreturn]] void cannotWrite(const std::string& name, int error)
{
    throw Exception(Translate("Unzip Error:") + formatCodeText(archive::ZipError::WriteFile,
                                                               "Cannot write " + name + ": " + systemErrorText(error)));
}

// The entries of the archive fetched whole to path, from its own directory.
sync::ArchiveEntries entriesInFile(const std::string& name, const std::string& path)
{
    archive::InputFile file;
    if (const int error = file.open(platform::toNative(path)))
        refuseArchive(path, systemErrorText(error));
    const archive::ZipDirectory directory = archive::readZipDirectory(file);
    if (!directory.error.empty())
        refuseArchive(path, directory.error);
    return sync::entriesOf(name, file.size(), directory);
}

// How much of the archive's end holds its directory: what follows the listed entries' spans, else a first guess.
std::uint64_t directoryTail(const sync::ArchiveEntries& listed)
{
    if (listed.entries.empty())
        return sync::kFirstTail;
    std::uint64_t end = 0;
    for (const sync::SyncEntry& entry : listed.entries)
        end = std::max(end, entry.offset + entry.length);
    return listed.size > end ? listed.size - end : sync::kFirstTail;
}

// The directory of the entries that travel, read from their local headers in the archive's local file at path: a
// signed archive's spans need no central directory from the server.
archive::ZipDirectory localDirectory(const std::string& path, const sync::ArchivePlan& plan,
                                     const std::vector<sync::SyncEntry>& folders)
{
    std::vector<archive::EntrySpan> spans;
    for (const std::vector<sync::SyncEntry>* list : {&plan.fetch, &folders})
        for (const sync::SyncEntry& entry : *list)
            spans.push_back({entry.name, entry.offset, entry.length});
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    archive::InputFile file;
    if (const int error = file.open(platform::toNative(path)))
        refuseArchive(path, systemErrorText(error));
    archive::ZipDirectory directory = archive::directoryFromLocalHeaders(file, spans);
    if (!directory.error.empty()) {
        log::write(plan.archive + ": its local headers do not agree with the signed entry list: " + directory.error);
        throw Exception(release::refusalText(release::Verdict::DigestDiffers, plan.archive));
    }
    return directory;
}

} // namespace

struct TfrmMain::ArchiveSource
{
    sync::ArchiveEntries entries;
    std::optional<sync::RemoteArchive> remote; // its directory, when the server sends byte ranges
    bool fetchedWhole = false;                 // already in the install folder, whole and checked
    bool listed = false;                       // its entries come from the signed entry list
};

TfrmMain::ArchiveSource TfrmMain::locateArchive(const std::string& name, const std::string& installFolder)
{
    ArchiveSource source;
    const std::string path = installFolder + name;
    const release::ReleaseManifest* manifest = m_release.manifest();
    const bool listed = manifest && manifest->entryListOf(name);
    if (listed) {
        const std::string listName = release::entryListFileName(name);
        fetch(listName, installFolder + listName);
        const release::EntryListReading reading = release::readEntryList(readWholeFile(installFolder + listName),
                                                                         *manifest, name);
        platform::deleteFile(installFolder + listName);
        if (!reading.ok()) {
            log::write(listName + " refused: " + reading.problem);
            throw Exception(release::refusalText(release::Verdict::DigestDiffers, listName));
        }
        source.entries = sync::entriesOf(reading.list);
        source.listed = true;
        return source; // its directory is read only when an entry of it is to travel
    }
    if (manifest) {
        // a release signed without entry lists proves its archives only whole
        fetch(name, path);
        source.fetchedWhole = true;
        source.entries = entriesInFile(name, path);
        return source;
    }
    readArchiveDirectory(source, name, installFolder);
    return source;
}

void TfrmMain::readArchiveDirectory(ArchiveSource& source, const std::string& name, const std::string& installFolder)
{
    const std::string path = installFolder + name;
    const bool listed = source.listed;
    stopIfRequested();
    m_workKind = WorkKind::Fetch;
    m_workFile = name;
    m_lastMessages = {};
    try {
        source.remote = sync::readRemoteDirectory(IdHTTP, downloadBaseAddress() + name, directoryTail(source.entries));
    } catch (const net::EIdRangesNotServed&) {
        fetchWithoutRanges(name, path);
        source.fetchedWhole = true;
        if (!listed)
            source.entries = entriesInFile(name, path);
        return;
    }
    const sync::RemoteArchive& remote = *source.remote;
    if (!remote.directory.error.empty())
        refuseArchive(path, remote.directory.error);
    if (!listed) {
        source.entries = sync::entriesOf(name, remote.size, remote.directory);
        return;
    }
    // the file on the server must be the signed one, its directory making exactly the entries the list signs: the
    // same names, kinds, sizes and places, before any of its bytes is fetched
    if (remote.size != source.entries.size)
        throw Exception(release::refusalText(release::Verdict::SizeDiffers, name));
    if (const std::string disagreement = sync::directoryDisagreement(source.entries, remote.directory);
        !disagreement.empty()) {
        log::write(name + ": its directory on the server does not agree with the signed entry list: " + disagreement);
        throw Exception(release::refusalText(release::Verdict::DigestDiffers, name));
    }
}

void TfrmMain::fetchWithoutRanges(const std::string& name, const std::string& path)
{
    log::write(name + ": the server sends no byte ranges; the whole file is fetched");
    fetch(name, path);
}

void TfrmMain::installArchive(ArchiveSource& source, const sync::ArchivePlan& plan, const std::string& installFolder,
                              bool alongside)
{
    const std::string path = installFolder + plan.archive;
    if (plan.fetch.empty()) {
        log::write(sync::planLine(plan));
        // fetched whole by this run, or left by one that stopped (a power cut) before it could remove it
        if (platform::fileExists(path))
            platform::deleteFile(path);
        return;
    }
    // an update of a signed archive reads what it needs of the directory from the local headers that travel anyway
    const bool headersOnly = source.listed && !source.fetchedWhole && !source.remote && !alongside;
    if (headersOnly)
        source.remote = sync::RemoteArchive{source.entries.size, {}, source.entries.size, {}, {}, 0};
    else if (!source.fetchedWhole && !source.remote)
        readArchiveDirectory(source, plan.archive, installFolder);
    // a folder entry travels only where its folder is missing (a local header each, spread through the archive)
    const std::string nativeFolder = platform::includeTrailingPathDelimiter(platform::toNative(installFolder));
    platform::NameResolver names(nativeFolder);
    std::erase_if(source.entries.folders, [&](const sync::SyncEntry& folder) {
        std::error_code error;
        return std::filesystem::is_directory(platform::nativeFsPath(nativeFolder + names.resolve(folder.name)), error);
    });
    std::unordered_set<std::string> chosen;
    for (const sync::SyncEntry& entry : source.entries.folders)
        chosen.insert(entry.name);
    for (const sync::SyncEntry& entry : plan.fetch)
        chosen.insert(entry.name);
    ZipMaster.setChosenEntries(std::move(chosen));
    if (source.fetchedWhole) {
        log::write(sync::planLine(plan) + " (fetched whole)");
        unzip(path);
        return;
    }
    ZipMaster.setContentProofs(sync::proofsOf(plan.fetch, plan.check));
    stopIfRequested();
    m_workKind = WorkKind::Fetch;
    m_workFile = plan.archive;
    m_lastMessages = {};
    try {
        sync::makeLocalFile(*source.remote, platform::toNative(path));
        const net::SpanFetchReport report = alongside ? fetchWhileUnpacking(source, plan, path)
                                                      : fetchSpansOf(source, plan, path, nullptr);
        const int requests = source.remote->requests + report.requests; // the file's end included
        log::write(sync::planLine(plan) + " in " + std::to_string(requests) +
                   (requests == 1 ? " request" : " requests") + ", " + sync::formatByteSize(report.received) +
                   " received" + (alongside ? ", unpacked as it arrived" : "") +
                   (report.spanBySpan ? "; asked one range a request (the log of the ranges says why)" : ""));
        if (!alongside)
            unzipSpans(path, headersOnly ? std::optional(localDirectory(path, plan, source.entries.folders))
                                         : std::nullopt);
    } catch (const net::EIdRangesNotServed&) {
        platform::deleteFile(path);
        if (!headersOnly)
            throw;
        fetchWithoutRanges(plan.archive, path);
        unzip(path);
    } catch (const std::exception&) {
        platform::deleteFile(path); // spans with holes between them: of no use to a later run
        throw;
    }
}

void TfrmMain::unzipSpans(const std::string& path, std::optional<archive::ZipDirectory> directory)
{
    struct Given
    {
        archive::TZipMaster& zip;
        ~Given()
        {
            zip.setDirectory(std::nullopt);
        }
    } given{ZipMaster};
    ZipMaster.setDirectory(std::move(directory));
    unzip(path);
}

net::SpanFetchReport TfrmMain::fetchSpansOf(const ArchiveSource& source, const sync::ArchivePlan& plan,
                                            const std::string& path, const sync::SpanProgress& progress)
{
    // the folder entries travel too (a local header each): the engine makes their folders
    std::vector<net::ByteSpan> spans = sync::spansOf(plan.fetch);
    for (const net::ByteSpan& folder : sync::spansOf(source.entries.folders))
        spans.push_back(folder);
    return sync::fetchIntoLocalFile(IdHTTP, downloadBaseAddress() + plan.archive, *source.remote, spans,
                                    plan.wholeFile ? kWholeFileGap : kSpanGap, platform::toNative(path), progress);
}

net::SpanFetchReport TfrmMain::fetchWhileUnpacking(const ArchiveSource& source, const sync::ArchivePlan& plan,
                                                   const std::string& path)
{
    // the unpacking's thread reports to nobody: the bar follows the download, and the window's thread alone runs
    // its messages and asks its questions (a first install replaces nothing: a file another program holds there
    // fails as it is put in place)
    archive::ArrivingBytes arriving(source.remote->tailOffset);
    struct Quiet
    {
        archive::TZipMaster& zip;
        decltype(zip.OnTotalProgress) progress = std::exchange(zip.OnTotalProgress, nullptr);
        decltype(zip.OnProcessMessages) messages = std::exchange(zip.OnProcessMessages, nullptr);
        decltype(zip.OnFilesInUse) inUse = std::exchange(zip.OnFilesInUse, nullptr);
        ~Quiet()
        {
            zip.OnTotalProgress = std::move(progress);
            zip.OnProcessMessages = std::move(messages);
            zip.OnFilesInUse = std::move(inUse);
            zip.setArriving(nullptr);
        }
    } quiet{ZipMaster};
    ZipMaster.setArriving(&arriving);
    // a confirmed Cancel stops the unpacking at its next report, as it stops one on the window's thread
    std::atomic<bool> stop = false;
    ZipMaster.OnProcessMessages = [&stop] {
        if (stop)
            throw EAbort();
    };
    std::atomic<bool> unpacked = false;
    std::exception_ptr unpackFailure;
    std::thread unpacking([&] {
        try {
            archive::UnzipFile(ZipMaster, path);
        } catch (...) {
            unpackFailure = std::current_exception(); // raised on the window's thread once the download is done
        }
        unpacked = true;
    });
    net::SpanFetchReport report;
    try {
        report = fetchSpansOf(source, plan, path,
                              [&](std::uint64_t from, std::uint64_t to) { arriving.arrived(from, to); });
        arriving.allArrived(); // what was not fetched is not needed
        waitForUnpacking(arriving, unpacked);
    } catch (...) {
        stop = true;
        arriving.giveUp(); // the unpacking stops at the first entry that has not arrived
        unpacking.join();
        throw;
    }
    unpacking.join();
    if (unpackFailure)
        std::rethrow_exception(unpackFailure);
    // the unpacking ended with the download: said once, as a whole
    m_workKind = WorkKind::Unpack;
    m_workPercent = -1;
    ZipMasterTotalProgress(ZipMaster, ZipMaster.bytesWritten(), 100);
    return report;
}

void TfrmMain::waitForUnpacking(const archive::ArrivingBytes& arriving, const std::atomic<bool>& unpacked)
{
    // the last entries may still be written when the download ends: the window answers meanwhile, the unpacking's
    // progress through the archive on the bar, and a confirmed Cancel ends the wait
    m_workKind = WorkKind::Unpack;
    m_workPercent = -1;
    m_lastMessages = {};
    const std::uint64_t total = std::max<std::uint64_t>(arriving.presentFrom(), 1);
    while (!unpacked) {
        const auto percent = static_cast<std::int32_t>(std::min(arriving.readUpTo(), total) * 100 / total);
        ZipMasterTotalProgress(ZipMaster, 0, percent);
        letMessagesRun();
        std::this_thread::sleep_for(kUnpackingSlice);
    }
}

void TfrmMain::installArchives(const std::string& installFolder, const std::vector<std::string>& archives)
{
    const std::string nativeFolder = platform::toNative(installFolder);
    // what a stopped run left: its files waiting for their places, the old ones its final phase kept aside
    archive::removeStaleTemporariesBelow(platform::includeTrailingPathDelimiter(nativeFolder));
    const sync::RecordReading installed = sync::readInstallRecord(nativeFolder);
    if (!installed.ok() && installed.problem != "no record")
        log::write("Installation record not used: " + installed.problem);
    fetchManifest(installFolder);
    const release::ReleaseManifest* manifest = m_release.manifest();
    const std::uint64_t release = manifest ? manifest->release : 0;
    if (sync::checkReleaseOrder(release, installed.record.release) == sync::ReleaseOrder::Older) {
        const std::string refusal =
            Translate("De uitgave op de server (%s) is ouder dan de geïnstalleerde uitgave (%s). Er is niets gewijzigd.");
        throw Exception(
            formatString(formatString(refusal, std::to_string(release)), std::to_string(installed.record.release)));
    }

    archive::StagedFiles staged;
    fetchEngineLibrary(installFolder, staged);
    ZipMaster.setDLLDirectory(installFolder);
    std::vector<ArchiveSource> sources;
    std::vector<sync::ArchiveEntries> entries;
    for (const std::string& name : archives) {
        sources.push_back(locateArchive(name, installFolder));
        entries.push_back(sources.back().entries);
    }
    const sync::UpdatePlan plan = sync::planUpdate(entries, sync::filesBelow(nativeFolder), kWholeFileShare);
    // over an installed release, nothing takes its place before every changed file of every archive is there
    bool update = installed.ok() || platform::fileExists(installFolder + "KORVINAX.EXE");
    for (const sync::ArchivePlan& archive : plan.archives)
        update = update || !archive.equal.empty();
    struct Reset
    {
        archive::TZipMaster& zip;
        ~Reset()
        {
            zip.setStaging(nullptr);
            zip.setChosenEntries(std::nullopt);
            zip.setContentProofs({});
        }
    } reset{ZipMaster};
    ZipMaster.setStaging(update ? &staged : nullptr);
    // every file is on the disk before its name (the engine's way), a first install's too: a power cut leaves no
    // empty program file
    // a first install unpacks each archive as it arrives, and places each file as soon as it is proven
    for (std::size_t i = 0; i < sources.size(); ++i)
        installArchive(sources[i], plan.archives[i], installFolder, !update);
    if (staged.size() > 0) {
        std::string failed;
        if (const int error = staged.place(failed))
            cannotWrite(failed, error);
        log::write("Update: " + std::to_string(plan.archives.size()) + " archives put in place together");
    }
    if (!sync::saveInstallRecord(nativeFolder, sync::recordOf(plan, release)))
        log::write("Installation record not written: it could not be written or put in place");
}

void TfrmMain::fetchEngineLibrary(const std::string& installFolder, archive::StagedFiles& staged)
{
    const std::string name = "DelZip179.dll";
    const std::string target = installFolder + name;
    const release::ReleaseManifest* manifest = m_release.manifest();
    const release::ManifestEntry* listed = manifest ? manifest->find(name) : nullptr;
    if (listed) {
        const auto state = sync::filesBelow(platform::toNative(installFolder))(name, sync::ContentCheck::Sha256,
                                                                               listed->size);
        if (state && state->size == listed->size && state->sha256 == listed->sha256) {
            log::write(name + ": the installed copy is the release's; not fetched");
            return;
        }
    }
    if (!platform::fileExists(target)) {
        fetch(name, target, FileUse::Kept); // nothing there to lose: in place at once
        return;
    }
    // beside the installed copy, which stays until the archives' files take their places
    const std::string fetched = fetchBeside(name, target, FileUse::Kept);
    if (readWholeFile(fetched) == readWholeFile(target)) {
        log::write(name + ": the installed copy is the release's");
        platform::deleteFile(fetched);
        return;
    }
    auto file = std::make_unique<archive::OutputFile>();
    if (const int error = file->adopt(platform::toNative(fetched), platform::toNative(target))) {
        platform::deleteFile(fetched);
        cannotWrite(target, error);
    }
    staged.add(std::move(file), name);
}

} // namespace kestrun::wizard
