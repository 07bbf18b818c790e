// The log's file and clock on Windows
#include "core/common/LogFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kestrun::log {

std::FILE* openLogFile(const std::string& nativePath, bool mustBeNew)
{
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, nativePath.data(), static_cast<int>(nativePath.size()), nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, nativePath.data(), static_cast<int>(nativePath.size()), wide.data(), length);
    // not inherited by programs the wizard starts; others may read the log while the run writes it
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        mustBeNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file)
        ::_close(fd);
    return file;
}

void localTime(std::time_t seconds, std::tm& local)
{
    ::localtime_s(&local, &seconds);
}

} // namespace kestrun::log
