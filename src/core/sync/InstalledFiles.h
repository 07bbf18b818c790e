// The installed files as the update planner sees them: read from the install folder and hashed
#pragma once

#include "core/sync/UpdatePlan.h"

#include <string>

namespace kestrun::sync {

// The files below the native folder installFolder: a path is matched as the engine matches it when it writes
// (without regard to ASCII case where the file system minds case; each folder is listed once, and a path asked for
// that names nothing holds its spelling for the paths asked for after it, as the engine's new files would); only a
// regular file counts, never a symbolic
// link or a folder, which the engine writes over. A file that cannot be read counts as missing.
InstalledFiles filesBelow(std::string installFolder);

} // namespace kestrun::sync
