// The removal of an installation
#include "wizard/Uninstall.h"

#include "core/archive/ArchiveFile.h"
#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/platform/DesktopFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/FilesInUse.h"
#include "core/platform/NameMatching.h"
#include "core/platform/Paths.h"
#include "core/platform/UninstallEntry.h"
#include "core/release/ManifestText.h"
#include "core/shelllink/ShellLink.h"
#include "core/sync/InstalledFiles.h"
#include "wizard/DriveChoice.h"
#include "wizard/HeldFiles.h"
#include "wizard/Registration.h"
#include "wizard/TfrmMain.h"
#include "wizard/Unattended.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace kestrun::wizard {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNamesShown = 10; // a box names this many files, then says how many more

// Compares by file identity, not spelling, so another path form of the same file still matches.
// The error code overload answers false when a path can't be examined, so a missing file simply
// counts as not the running program.
bool isRunningProgram(const std::string& nativePath)
{
    std::error_code error;
    return fs::equivalent(platform::nativeFsPath(nativePath), platform::nativeFsPath(platform::executablePath()),
                          error);
}

// The result is for messages and logs, not for file calls. installFolder must end in its delimiter
// because nothing is put between the parts: "C:\X\" with "a/b.txt" gives "C:\X\a\b.txt".
std::string shownBelow(const std::string& installFolder, std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return installFolder + relative;
}

// names, the first kNamesShown of them, then how many more.
std::string someNames(const std::vector<std::string>& names)
{
    // The minimum keeps the end iterator inside short lists. Thirteen names give ten and then "en
    // nog 3 andere"; exactly ten give no remainder.
    std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), kNamesShown));
    std::string text = joinedNames(shown);
    if (names.size() > kNamesShown)
        text += " " + formatNumber(Translate("en nog %d andere"), static_cast<long long>(names.size() - kNamesShown));
    return text;
}

// Waits while other programs hold recorded files (the running program aside); false when the user gave up.
bool waitWhileHeld(FormView& view, const std::string& installFolder, const std::string& nativeFolder,
                   const std::vector<FinalFile>& files)
{
    if (!platform::filesCanBeInUse())
        return true;
    std::map<std::string, std::string> shownFor; // native path -> the path the box names
    std::vector<std::string> natives;
    for (const FinalFile& final : files) {
        std::string native = platform::resolveBelow(nativeFolder, final.file.path);
        // The running program holds its own file for as long as it runs, so waiting for that one
        // would never end.
        if (!platform::fileExists(native) || isRunningProgram(native))
            continue;
        // The map entry has to be made before the next line moves native away.
        shownFor[native] = shownBelow(installFolder, final.file.path);
        natives.push_back(std::move(native));
    }
    // The pause between checks belongs to the view; this loop has none. ConsoleView sets its
    // deadline when again is false, on the first check, and sleeps at most 500 ms per call. With a
    // wait of 1200 ms it sleeps about 500, 500 and 200 ms and gives up at the fourth check; with a
    // wait of zero it gives up at the first.
    for (int check = 1;; ++check) {
        const platform::FilesInUse found = platform::filesInUse(natives);
        if (found.files.empty())
            return true;
        std::vector<std::string> shown;
        for (const std::string& file : found.files)
            shown.push_back(shownFor[file]);
        // Logged once only, or a long wait would repeat the same names at every check.
        if (check == 1)
            log::write("Files in use before the removal: " + joinedNames(shown) +
                       (found.programs.empty() ? "" : "; held by " + joinedNames(found.programs)));
        if (!view.askFilesInUse(heldFilesText(shown, found.programs), check > 1)) {
            log::write("Files in use: the removal was given up after " + std::to_string(check) +
                       (check == 1 ? " check" : " checks") + ", nothing removed");
            return false;
        }
    }
}

// The desktop shortcut, when it still starts the program of installFolder.
void removeShortcut(const std::string& installFolder)
{
    const platform::DesktopLookup desktop = platform::desktopFolder();
    if (!desktop.keyOpened || desktop.folder.empty())
        return;
    TShellLink link;
    link.LinkFile = platform::includeTrailingPathDelimiter(desktop.folder) + "VELOR...Zu Darurodi.lnk";
    if (!platform::fileExists(link.LinkFile))
        return;
    link.Read();
    // A shortcut that starts a program in another folder belongs to another installation and
    // stays. Case is ignored because Windows paths don't distinguish it.
    if (release::asciiLowerCase(link.ProgramFile) != release::asciiLowerCase(installFolder + "KORVINAX.EXE")) {
        log::write("Shortcut: " + link.LinkFile + " kept, it starts " + link.ProgramFile);
        return;
    }
    // The deletion itself happens inside this log expression, so the line is more than logging.
    log::write("Shortcut: " + link.LinkFile + (platform::deleteFile(link.LinkFile) ? " removed" : " not removed"));
}

// Removes the folders of removed (native paths below nativeFolder) that are empty now, the deepest first, and then
// nativeFolder itself when it is empty.
void removeEmptyFolders(const std::string& nativeFolder, const std::vector<std::string>& removed)
{
    std::vector<fs::path> folders;
    // nativeFolder must end in a delimiter: the parent_path of "/opt/k/" is "/opt/k", the folder
    // itself, whereas that of "/opt/k" would be "/opt", and the folder above would be tried for
    // removal.
    const fs::path base = platform::nativeFsPath(nativeFolder);
    // Climbs from each file to just below the base by comparing path lengths. For
    // "/opt/k/a/b/f.txt" under "/opt/k/" it collects "/opt/k/a/b" and "/opt/k/a" and stops at
    // "/opt/k", which is added once after the loop.
    for (const std::string& file : removed)
        for (fs::path folder = platform::nativeFsPath(file).parent_path();
             folder.native().size() > base.parent_path().native().size(); folder = folder.parent_path())
            folders.push_back(folder);
    folders.push_back(base.parent_path());
    // the deepest first, each once
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        // A folder's path is always longer than its parent's, so sorting by length puts children
        // first and a parent can become empty before its turn. Equal lengths are ordered by path,
        // which brings duplicates together for unique.
        return a.native().size() != b.native().size() ? a.native().size() > b.native().size() : a < b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::error_code error;
    // The removal isn't recursive, so a folder that gained a file after the emptiness check still
    // stays. A folder that is already gone sets error and is skipped.
    for (const fs::path& folder : folders)
        if (fs::is_empty(folder, error) && !error)
            fs::remove(folder, error);
}

// The names left directly in nativeFolder, sorted; none when it is gone.
std::vector<std::string> namesLeft(const std::string& nativeFolder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(platform::nativeFsPath(nativeFolder), error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    // Directory iteration has no defined order; sorting keeps the message the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Only sorts the recorded paths and deletes nothing. A file counts as unchanged when both its size
// and the checksum kind named by its record entry match.
UninstallPlan planUninstall(const sync::InstallRecord& record, const sync::InstalledFiles& installed)
{
    UninstallPlan plan;
    for (const FinalFile& final : finalFiles(record)) {
        const auto state = installed(final.file.path, final.check, final.file.size);
        // A file that is no longer there goes in neither list, so a repeated removal doesn't
        // report what an earlier one already deleted.
        if (!state)
            continue;
        const bool asRecorded = state->size == final.file.size &&
                                (final.check == sync::ContentCheck::Sha256 ? state->sha256 == final.file.sha256
                                                                           : state->crc32 == final.file.crc32);
        (asRecorded ? plan.remove : plan.changed).push_back(final.file.path);
    }
    return plan;
}

// A given drive decides outright. Otherwise the program's own folder is taken if it holds a
// readable install record, and failing that the folder on the drive the wizard would start with.
// repairedAnswers also takes a repair's drive from this result.
std::string installationFolder(std::optional<char> drive)
{
    if (drive)
        return TfrmMain::InstallFolder(*drive);
    const std::string own = platform::executableFolder();
    if (!own.empty() && sync::readInstallRecord(own + "/").ok())
        return platform::includeTrailingPathDelimiter(platform::toWindowsForm(own));
    return TfrmMain::InstallFolder(initialDrive(platform::fixedDrives(), platform::currentDriveLetter()));
}

// Returns kExitFinished only when the uninstall entry is gone too. Refusing the question, giving
// up the wait and finding no record all end with kExitNotFinished before anything is deleted.
int removeInstallation(FormView& view, const std::string& installFolder, bool ask)
{
    std::string nativeFolder = platform::toNative(installFolder);
    // The record name is appended directly and removeEmptyFolders relies on the trailing
    // delimiter. An empty folder must stay empty, since adding "/" would turn it into the root.
    if (!nativeFolder.empty() && !platform::isPathDelimiter(nativeFolder.back()))
        nativeFolder += '/';
    log::write("Uninstall: " + installFolder + " (" + nativeFolder + ")");
    // a drive that does not exist holds no installation (and no folder of the current one stands in for it)
    const sync::RecordReading reading =
        nativeFolder.empty() ? sync::RecordReading{{}, "no such drive"} : sync::readInstallRecord(nativeFolder);
    if (!reading.ok()) {
        log::write("Install record: " + reading.problem);
        view.showErrorMessage(formatString(Translate("Er is geen installatie van Kestrun 07 in %s."), installFolder));
        return kExitNotFinished;
    }
    if (ask) {
        const std::string question =
            formatString(Translate("Wilt u Kestrun 07 verwijderen uit %s?"), installFolder) + "\r" +
            Translate("De gegevens en de bestanden die u zelf hebt gewijzigd of toegevoegd, blijven bewaard.");
        log::write("Question: " + question);
        const bool yes = view.askRemoval(question);
        log::write(yes ? "Answered Yes" : "Answered No");
        if (!yes)
            return kExitNotFinished;
    }
    // Waiting comes before the first deletion, so giving up leaves the installation whole.
    if (!waitWhileHeld(view, installFolder, nativeFolder, finalFiles(reading.record)))
        return kExitNotFinished;

    // Planned after the question and the wait, so a file altered in the meantime is seen as
    // changed and kept.
    const UninstallPlan plan = planUninstall(reading.record, sync::filesBelow(nativeFolder));
    std::vector<std::string> removed;
    std::vector<std::string> failed;
    std::vector<std::string> throughLinks; // left alone: the uninstall removes nothing outside its folder
    for (const std::string& path : plan.remove) {
        const std::string native = platform::resolveBelow(nativeFolder, path);
        if (const std::string link = archive::linkOnTheWay(nativeFolder, native); !link.empty()) {
            log::write("Uninstall: left alone, " + link + " on its way is a link: " + shownBelow(installFolder, path));
            throughLinks.push_back(shownBelow(installFolder, path));
            continue;
        }
        // the running copy of Setup goes as the system lets a running program's file go; any other file is gone only
        // when nothing is left at its path (a removal the system only marks, for a file another program holds open,
        // is not done yet)
        const bool gone = isRunningProgram(native) ? platform::removeProgramFile(native)
                                                   : platform::deleteFile(native) && !archive::pathExists(native);
        // removed holds native paths for removeEmptyFolders, failed holds the shown form for the
        // messages.
        if (gone)
            removed.push_back(native);
        else
            failed.push_back(shownBelow(installFolder, path));
    }
    log::write("Uninstall: " + std::to_string(removed.size()) + " files removed");
    for (const std::string& path : plan.changed)
        log::write("Uninstall: kept, changed since it was installed: " + shownBelow(installFolder, path));
    for (const std::string& path : failed)
        log::write("Uninstall: could not be removed: " + path);
    // Trouble with the shortcut is only logged; it neither stops the removal nor alters the exit
    // code.
    try {
        removeShortcut(installFolder);
    } catch (const Exception& error) {
        log::write("Shortcut: not looked at, " + error.message());
    }
    // the entry and the record stay until everything they name is gone, so that the removal can be run again
    bool entryKept = !failed.empty() || !throughLinks.empty();
    if (entryKept) {
        log::write("Uninstall entry and record: kept, files remain to be removed");
    } else {
        entryKept = !platform::removeUninstallEntry(std::string(kUninstallEntryKey));
        log::write(entryKept ? "Uninstall entry: not removed (the record stays, for a run that may remove it)"
                             : "Uninstall entry: removed");
    }
    // The record goes after the entry because a new run refuses a folder without one.
    if (!entryKept) {
        const std::string record = nativeFolder + std::string(sync::kInstallRecordName);
        removed.push_back(record);
        platform::deleteFile(record);
    }
    removeEmptyFolders(nativeFolder, removed);

    std::string outcome = Translate("Kestrun 07 is verwijderd.");
    // Lists the top level only: a changed "Data/x.dat" appears here as "Data" and with its full
    // path in the line on changed files.
    const std::vector<std::string> left = namesLeft(nativeFolder);
    if (!left.empty())
        outcome += "\r" + formatString(Translate("Bewaard in %s:"), installFolder) + " " + someNames(left);
    if (!plan.changed.empty()) {
        std::vector<std::string> changed;
        for (const std::string& path : plan.changed)
            changed.push_back(shownBelow(installFolder, path));
        outcome += "\r" + Translate("Gewijzigd sinds de installatie, dus bewaard:") + " " + someNames(changed);
    }
    if (!failed.empty())
        outcome += "\r" + Translate("Konden niet worden verwijderd:") + " " + someNames(failed);
    if (!throughLinks.empty())
        outcome += "\r" + Translate("Niet verwijderd, want een map op de weg ernaartoe is een koppeling:") + " " +
                   someNames(throughLinks);
    // entryKept is also true when files remained, and then the entry was never tried; the advice
    // to run as administrator fits only a failed removal of the entry itself.
    if (failed.empty() && throughLinks.empty() && entryKept)
        outcome += "\r" + Translate("De vermelding bij de geïnstalleerde programma's kon niet worden verwijderd; "
                                     "voer het verwijderen uit als beheerder.");
    log::write("Uninstall outcome: " + outcome);
    view.showOutcome(outcome);
    return entryKept ? kExitNotFinished : kExitFinished;
}

} // namespace kestrun::wizard
