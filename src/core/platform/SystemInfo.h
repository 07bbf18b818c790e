// What the run's log tells of the machine, and where a run puts its temporary files
#pragma once

#include <string>

namespace kestrun::platform {

// The operating system in one line for the helpdesk ("Linux 6.1.0-18-amd64 x86_64", "Windows 10.0.19045 x64",
// with "under Wine 8.0" added where Wine runs the program); never fails, "unknown" parts at worst.
std::string systemDescription();

// The native folder for temporary files, ending with the system's delimiter: %TEMP% on Windows (GetTempPath), $TMPDIR
// else /tmp elsewhere.
std::string temporaryFolder();

} // namespace kestrun::platform
