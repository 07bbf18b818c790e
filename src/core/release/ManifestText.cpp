// The text rules that the release manifest and the archives' entry lists share: whole lines within limits, decimals
#include "core/release/ManifestText.h"

#include <charconv>

namespace kestrun::release {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629: no overlong form, no surrogate,
// nothing above U+10FFFF); 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF)
        length = 2;
    else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

bool isPrintableText(std::string_view line, LineCharacters characters)
{
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c <= 0x7E) {
            ++i;
            continue;
        }
        const std::size_t length = characters == LineCharacters::Utf8 ? utf8SequenceLength(line.substr(i)) : 0;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string splitLines(std::string_view text, std::size_t maxSize, std::size_t maxLine, LineCharacters characters,
                       std::vector<std::string_view>& lines)
{
    if (text.size() > maxSize)
        return "larger than " + std::to_string(maxSize) + " bytes";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            return "truncated: the last line has no line end";
        const std::string_view line = text.substr(start, end - start);
        if (line.size() > maxLine)
            return lineLabel(lines.size()) + "longer than " + std::to_string(maxLine) + " bytes";
        if (!isPrintableText(line, characters))
            return lineLabel(lines.size()) + (characters == LineCharacters::Ascii
                                                  ? "a control or non-ASCII character"
                                                  : "a control character or bytes that are not UTF-8");
        lines.push_back(line);
        start = end + 1;
    }
    return {};
}

bool takeFields(std::string_view& line, std::span<std::string_view> fields)
{
    for (std::string_view& field : fields) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return false;
        field = line.substr(0, blank);
        line.remove_prefix(blank + 1);
    }
    return true;
}

std::optional<std::uint64_t> decimalOf(std::string_view digits)
{
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string asciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string lineLabel(std::size_t i)
{
    return "line " + std::to_string(i + 1) + ": ";
}

} // namespace kestrun::release
