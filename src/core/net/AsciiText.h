// The protocol's text: header names, tokens and host names compare without regard to ASCII letter case
#pragma once

#include <string_view>

namespace kestrun::net {

// c with an ASCII capital made small; every other byte as it is.
char asciiLower(char c);
// True when a and b are the same but for the case of ASCII letters.
bool equalsNoCase(std::string_view a, std::string_view b);
// text without the blanks and tabs at its start and end.
std::string_view trimBlanks(std::string_view text);

} // namespace kestrun::net
