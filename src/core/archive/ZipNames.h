// Entry names as stored in a zip archive turned into UTF-8
#pragma once

#include <cstddef>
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

// The length in bytes of the control character that starts at text[at]: C0 or DEL (1), C1 (U+0080..U+009F, 2 in
// UTF-8); 0 when none starts there.
std::size_t controlCharacterAt(std::string_view text, std::size_t at);

// name for a message: as stored, but with its control characters written as "\x1b" (C0 and DEL) or "\u0085"
// (C1), so that a name cannot cut a message short or steer the terminal that shows it.
std::string printableName(std::string_view name);

} // namespace kestrun::archive
