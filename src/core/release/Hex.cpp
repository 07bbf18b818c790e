// Bytes as lower-case hexadecimal text and back
#include "core/release/Hex.h"

namespace kestrun::release {

std::string toHex(const unsigned char* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

int hexDigitValue(char c, bool lowerCaseOnly)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (!lowerCaseOnly && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace kestrun::release
