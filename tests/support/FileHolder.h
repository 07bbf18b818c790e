// Another program holding a file open without sharing, for the tests of files in use (Windows)
#pragma once

#include "support/TempDir.h"

#include <string>
#include <windows.h>

namespace kestrun::test {

// Starts hold_file.exe (built beside the tests, tests/windows) on path and waits until it holds the file; the
// destructor lets it go and waits for it to end.
class FileHolder
{
public:
    explicit FileHolder(const std::string& path);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True while the holder holds the file.
    bool holding() const;
    // Tells the holder to close the file and waits (a few seconds at most) until it has ended.
    void release();

private:
    TempDir m_signals; // where the holder says it holds the file and is told to let it go
    PROCESS_INFORMATION m_process{};
};

} // namespace kestrun::test
