// Files and folders on the disk before the work that relies on them goes on
#pragma once

#include <string>
#include <system_error>

namespace kestrun::platform {

// Returns once the file at nativePath, its data and its times, is on the disk (fsync, FlushFileBuffers); for a
// folder, once its names are (POSIX systems; on Windows the file system journals names, and a folder needs nothing).
// Returns the system's error, or none.
std::error_code flushToDisk(const std::string& nativePath);

} // namespace kestrun::platform
