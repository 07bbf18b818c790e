// Protected files on Windows: the read-only, hidden and system attributes
#include "support/FileProtection.h"

#include "core/platform/WideText.h"

#include <stdexcept>
#include <windows.h>

namespace kestrun::test {

namespace {

constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

} // namespace

void protectFile(const std::string& path)
{
    if (!SetFileAttributesW(platform::widen(path).c_str(), kMarks))
        throw std::runtime_error("cannot protect " + path);
}

bool isProtected(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(platform::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kMarks) != 0;
}

} // namespace kestrun::test
