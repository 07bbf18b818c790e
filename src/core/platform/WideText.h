// Conversions between 8-bit text (UTF-8 or a code page) and the wide text of the Windows API; Windows only
#pragma once

#include <string>
#include <string_view>

namespace kestrun::platform {

constexpr unsigned kUtf8CodePage = 65001; // CP_UTF8
constexpr unsigned kAnsiCodePage = 0;     // CP_ACP, the system's 8-bit code page

// text in codePage as wide text; characters the code page cannot hold become the system's default character.
std::wstring widen(std::string_view text, unsigned codePage = kUtf8CodePage);

// wide text in codePage; characters the code page cannot hold become the system's default character.
std::string narrow(std::wstring_view text, unsigned codePage = kUtf8CodePage);

} // namespace kestrun::platform
