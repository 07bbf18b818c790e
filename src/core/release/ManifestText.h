// The text rules that the release manifest and the archives' entry lists share: whole lines within limits, decimals
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::release {

// Which bytes a line may hold besides printable ASCII.
enum class LineCharacters { Ascii, Utf8 };

// Splits text into its lines, each ended by one LF. Returns the problem ("line N: ..." where a line is at fault)
// when text is larger than maxSize, a line is longer than maxLine or holds a control character (or, for Ascii, any
// byte above 0x7E; for Utf8, a byte sequence that is not well-formed UTF-8), or the last line has no line end;
// else the empty text.
std::string splitLines(std::string_view text, std::size_t maxSize, std::size_t maxLine, LineCharacters characters,
                       std::vector<std::string_view>& lines);

// True when text holds only printable ASCII and, for Utf8, well-formed UTF-8 sequences (RFC 3629).
bool isPrintableText(std::string_view text, LineCharacters characters);

// Takes fields.size() blank-ended fields off the front of line, leaving the rest (which may hold blanks, as a name
// does) in line. False when line has fewer blanks.
bool takeFields(std::string_view& line, std::span<std::string_view> fields);

// A decimal number without sign, blank or leading zero, within 64 bits; nullopt for anything else.
std::optional<std::uint64_t> decimalOf(std::string_view digits);

// text with A-Z turned into a-z.
std::string asciiLowerCase(std::string_view text);

// "line N: " for the line of index i (0 for the first).
std::string lineLabel(std::size_t i);

} // namespace kestrun::release
