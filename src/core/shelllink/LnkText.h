// Text conversions of shortcut files: UTF-8 to and from UTF-16LE and the Windows-1252 code page
#pragma once

#include <string>
#include <string_view>

namespace kestrun::shelllink {

// UTF-16LE bytes of a UTF-8 text (no terminator). Malformed UTF-8 becomes U+FFFD.
std::string utf8ToUtf16le(std::string_view utf8);

// UTF-8 text of UTF-16LE bytes; an odd trailing byte is ignored, an unpaired surrogate becomes U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);

// Windows-1252 bytes of a UTF-8 text; characters outside that code page become '?'.
std::string utf8ToCp1252(std::string_view utf8);

// UTF-8 text of Windows-1252 bytes (the five unassigned bytes keep their own code point, as Windows maps them).
std::string cp1252ToUtf8(std::string_view bytes);

// True when every character of the UTF-8 text has a Windows-1252 byte.
bool fitsCp1252(std::string_view utf8);

// The text up to its first NUL character.
std::string_view upToNul(std::string_view text);

} // namespace kestrun::shelllink
