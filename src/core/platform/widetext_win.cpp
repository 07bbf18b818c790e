// Conversions between 8-bit text and the wide text of the Windows API
#include "core/platform/WideText.h"

#include <windows.h>

namespace kestrun::platform {

std::wstring widen(std::string_view text, unsigned codePage)
{
    const int length = static_cast<int>(text.size());
    const int size = length > 0 ? MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0) : 0;
    std::wstring result(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), size);
    return result;
}

std::string narrow(std::wstring_view text, unsigned codePage)
{
    const int length = static_cast<int>(text.size());
    const int size =
        length > 0 ? WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr) : 0;
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}

} // namespace kestrun::platform
