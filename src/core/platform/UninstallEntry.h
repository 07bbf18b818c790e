// The installed program as the system lists it (the Uninstall key of the registry on Windows), and the removal of the
// running program's own file once it has exited
#pragma once

#include <cstdint>
#include <string>

namespace kestrun::platform {

// The values of an entry, as Windows documents them for Software\Microsoft\Windows\CurrentVersion\Uninstall\<key>.
struct UninstallEntry
{
    std::string key; // the subkey's name
    std::string displayName;
    std::string displayVersion;
    std::string publisher;
    std::string installLocation;
    std::string displayIcon;
    std::uint32_t estimatedSizeKiB = 0; // EstimatedSize, a DWORD
    std::string installDate;            // YYYYMMDD
    std::string uninstallString;
    std::string quietUninstallString;
    std::string modifyPath;
    bool noModify = false;
    bool noRepair = false;
};

// Where an entry was written.
enum class EntryScope { Machine, User, None };

struct EntryWriting
{
    EntryScope scope = EntryScope::None;
    std::string problem; // empty when written; else why not (English, for the log)
};

// Writes the entry, replacing every value of an earlier one: for the whole machine (HKLM) when the process may write
// there, else for the user (HKCU), but never beside an entry for the whole machine that it may not rewrite. Where the
// system keeps no such list (POSIX) nothing is written: scope None, with the problem saying so. Never throws.
EntryWriting writeUninstallEntry(const UninstallEntry& entry);

// Removes the entry key from both places; true when none is left (also when there was none), false when one stays
// (an entry for the whole machine that a run without elevation may not remove).
bool removeUninstallEntry(const std::string& key);

// Removes the native file nativePath, the running program's own file included: POSIX removes it at once; Windows,
// which keeps a running program's file open, moves it to the temporary folder under a name of its own (so that its
// folder can go) and marks it for removal at the next start (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT, which only
// an administrator may ask for). True when the file is gone from its folder.
bool removeProgramFile(const std::string& nativePath);

// Removes the program files that removeProgramFile parked in the temporary folder and that no program runs from now
// (those of a run without the right to have them removed at the next start); nothing to do on POSIX.
void removeParkedProgramFiles();

} // namespace kestrun::platform
