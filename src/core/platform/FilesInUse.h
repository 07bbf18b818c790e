// Files that other programs hold open, found before they are replaced: on Windows such a file cannot be replaced
#pragma once

#include <string>
#include <vector>

namespace kestrun::platform {

struct FilesInUse
{
    std::vector<std::string> files;    // as they were asked about, in their order
    std::vector<std::string> programs; // the programs that hold them, where the system names them; else none
};

// True where another program can hold a file so that it cannot be replaced (Windows). Elsewhere filesInUse finds
// nothing, so a caller need not even list the files it would ask about.
bool filesCanBeInUse();

// The files among nativePaths (UTF-8) that other processes hold open. A path that names no file is not in use.
// Windows: each file is opened for writing without sharing, which fails while any other handle is open on it or a
// running program has it mapped; the Restart Manager names the programs holding the files found (Wine's names
// none).
FilesInUse filesInUse(const std::vector<std::string>& nativePaths);

} // namespace kestrun::platform
