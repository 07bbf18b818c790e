// The protocol's text compared without regard to ASCII letter case
#include "core/net/AsciiText.h"

#include <algorithm>

namespace kestrun::net {

// Compares and trims text byte by byte, independent of the C locale. trimBlanks() returns a view
// into the caller's text, which must outlive it.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, because std::equal with three iterators would read past the
    // end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string_view trimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace kestrun::net
