// The removal of an installation: exactly the files the installations wrote that are still as they wrote them, the
// shortcut that starts the program, the system's entry and the folders that are then empty; never the shop's data
#pragma once

#include "core/sync/InstallRecord.h"
#include "core/sync/UpdatePlan.h"
#include "wizard/FormView.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrun::wizard {

struct UninstallPlan
{
    std::vector<std::string> remove;  // recorded files whose content is as recorded: removed
    std::vector<std::string> changed; // recorded files the user changed since: kept
};

// What removing the installation of record does, the files being as installed says (paths as recorded, each once:
// the last archive that wrote a path says what it holds). A recorded file that is gone is in neither list.
UninstallPlan planUninstall(const sync::InstallRecord& record, const sync::InstalledFiles& installed);

// The folder (Windows form, ending with "\") an uninstall or a repair works on: that of drive when one is given; else
// the running program's own folder when it holds an installation's record; else that of the drive the Locatie page
// would select.
std::string installationFolder(std::optional<char> drive);

// Removes the installation in installFolder (Windows form, ending with "\"): asks first when ask (No changes
// nothing), waits while other programs hold files it would remove (the view's files-in-use box; given up, nothing is
// removed), then removes, and tells through the view what it left and where. Returns the exit code: 0 removed, 1
// not (no installation there, answered No, files held).
int removeInstallation(FormView& view, const std::string& installFolder, bool ask);

} // namespace kestrun::wizard
