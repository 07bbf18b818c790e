// The log's file and clock on each platform
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace kestrun::log {

// A new file at nativePath (UTF-8 on Windows) opened for binary writing, replacing one of that name unless
// mustBeNew; nullptr when it cannot be created (with mustBeNew: also when a file or link of that name exists).
std::FILE* openLogFile(const std::string& nativePath, bool mustBeNew);

// seconds as local time.
void localTime(std::time_t seconds, std::tm& local);

} // namespace kestrun::log
