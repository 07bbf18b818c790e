// Entry names as stored in a zip archive turned into UTF-8
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::archive {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// text read as the DOS code page 437, in UTF-8.
std::string cp437ToUtf8(std::string_view text);

// The name of an entry in UTF-8. A name flagged as UTF-8 is taken as it is, and so is one written on a system
// other than DOS or Windows (Unix tools store the bytes of their UTF-8 names without the flag); names from DOS
// and Windows tools, and any name that is not well-formed UTF-8, are read as code page 437.
std::string decodeEntryName(std::string_view raw, bool utf8Flag, uint8_t hostSystem);

} // namespace kestrun::archive
