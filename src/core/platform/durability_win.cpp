// Files flushed to the disk on Windows
#include "core/platform/Durability.h"

#include "core/platform/WideText.h"

#include <windows.h>

namespace kestrun::platform {

std::error_code flushToDisk(const std::string& nativePath)
{
    const std::wstring path = widen(nativePath);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {}; // names are journaled
    // FlushFileBuffers needs a handle with write access, which a read-only file gives only without its mark
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::error_code error;
    if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file))
        error = {static_cast<int>(GetLastError()), std::system_category()};
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (readOnly)
        SetFileAttributesW(path.c_str(), attributes);
    return error;
}

} // namespace kestrun::platform
