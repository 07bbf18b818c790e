// The backup of the user's data files before a data set replaces them: copies in a dated folder beside the data
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace kestrun::wizard {

// The backup folder of a data set replaced at time when (local time): dataFolder followed by
// "DATA-backup-YYYYMMDD-HHMMSS\".
std::string dataBackupFolder(const std::string& dataFolder, std::time_t when);

// Copies files (paths relative to sourceFolder with "/" separators) with their folder paths into backupFolder,
// made new for them: the backup's contents copied into sourceFolder give back the files as they were, times
// included; a symbolic link is copied as a link. The copies and their folders are on the disk when it returns. When
// the name is taken, "-2", "-3", ... is added to it. Folders are in the wizard's form. Returns the folder made, with
// a closing "\". Throws Exception with "De reservekopie van de gegevens kon niet worden gemaakt.", a line break and
// "<path>: <reason>" for the path that failed.
std::string backUpFiles(const std::string& sourceFolder, const std::vector<std::string>& files,
                        const std::string& backupFolder);

} // namespace kestrun::wizard
