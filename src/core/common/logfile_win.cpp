// The log's file and clock on Windows
#include "core/common/LogFile.h"

#include <windows.h>

namespace kestrun::log {

std::FILE* openLogFile(const std::string& nativePath)
{
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, nativePath.data(), static_cast<int>(nativePath.size()), nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, nativePath.data(), static_cast<int>(nativePath.size()), wide.data(), length);
    return ::_wfopen(wide.c_str(), L"wbN"); // N: not inherited by programs the wizard starts
}

void localTime(std::time_t seconds, std::tm& local)
{
    ::localtime_s(&local, &seconds);
}

} // namespace kestrun::log
