// The run's log as the program starts it: where it goes, and the first lines a helpdesk reads
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace kestrun::app {

// "Kestrun07-Setup-YYYYMMDD-HHMMSS.log" for the local time local.
std::string defaultLogName(const std::tm& local);

// Opens the run's log: at logFile (replacing a file of that name), else as a new file of the default name in the
// temporary folder ("-2", "-3", ... added before ".log" while one of that name exists). Then writes the program's
// version and what it runs as (mode), the build's settings and the system. Returns false, and the run goes on
// without a log, when the file cannot be made.
bool startRunLog(const std::optional<std::string>& logFile, const std::string& mode);

// Writes the run's exit code as the log's last line and ends the log; returns the log's path (empty without one).
std::string endRunLog(int exitCode);

} // namespace kestrun::app
