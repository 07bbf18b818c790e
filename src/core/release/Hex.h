// Bytes as lower-case hexadecimal text and back
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::release {

// size bytes as 2 * size lower-case hex digits.
std::string toHex(const unsigned char* data, std::size_t size);

template <std::size_t N> std::string toHex(const std::array<unsigned char, N>& bytes)
{
    return toHex(bytes.data(), N);
}

// The N bytes that text spells with exactly 2 * N hex digits; nullopt for another length or another character.
// Upper-case digits are taken only when lowerCaseOnly is false.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> fromHex(std::string_view text, bool lowerCaseOnly = true);

// The value of one hex digit, -1 for any other character.
int hexDigitValue(char c, bool lowerCaseOnly);

template <std::size_t N> std::optional<std::array<unsigned char, N>> fromHex(std::string_view text, bool lowerCaseOnly)
{
    if (text.size() != 2 * N)
        return std::nullopt;
    std::array<unsigned char, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = hexDigitValue(text[2 * i], lowerCaseOnly);
        const int low = hexDigitValue(text[2 * i + 1], lowerCaseOnly);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return bytes;
}

} // namespace kestrun::release
