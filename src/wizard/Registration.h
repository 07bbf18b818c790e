// The installed program as the system lists it: the entry's values and the files it counts
#pragma once

#include "core/platform/UninstallEntry.h"
#include "core/sync/InstallRecord.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::wizard {

// The entry's key below the system's Uninstall key.
inline constexpr std::string_view kUninstallEntryKey = "Kestrun07";
// The record's group of the files the wizard itself puts in the install folder: the engine library, the copy of
// Setup and its catalogues.
inline constexpr std::string_view kSetupGroup = "Setup";

// A recorded file as the installation left it, with the check its archive was recorded with.
struct FinalFile
{
    sync::RecordedFile file;
    sync::ContentCheck check = sync::ContentCheck::Sha256;
};

// Each recorded path once (without regard to ASCII case), as its last archive left it, in the order first recorded.
std::vector<FinalFile> finalFiles(const sync::InstallRecord& record);

// The bytes the installation holds: the sizes of its final files.
std::uint64_t installedBytes(const sync::InstallRecord& record);

// The entry of the installation in installFolder (Windows form, ending with "\"), whose copy of Setup is called
// setupName there, as recorded in record, installed at now (local date).
platform::UninstallEntry uninstallEntryFor(const std::string& installFolder, const std::string& setupName,
                                           const sync::InstallRecord& record, std::time_t now);

} // namespace kestrun::wizard
