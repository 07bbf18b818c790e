// Shell commands of the tests run by the Linux shell beside Wine, for the Windows build of the tests
#pragma once

#include <string>

namespace kestrun::test {

// The Unix form of a Windows path ("C:\users\x" -> "/home/.../drive_c/users/x") when running under Wine;
// the path unchanged otherwise.
std::string wineUnixPath(const std::string& windowsPath);

// Runs command with /bin/sh on the Unix side of Wine and waits at most a minute for it. Returns its exit status,
// -1 when it could not run or did not end in time; with output set, standard output goes there.
int runUnixShell(const std::string& command, std::string* output);

} // namespace kestrun::test
