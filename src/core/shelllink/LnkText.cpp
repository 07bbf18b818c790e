// Text conversions of shortcut files: UTF-8, UTF-16LE and Windows-1252
#include "core/shelllink/LnkText.h"

#include <array>
#include <cstdint>

namespace kestrun::shelllink {

namespace {

// Converts text between UTF-8, UTF-16LE and Windows-1252 by way of single code points. The UTF-8
// readers all step through their input with nextCodePoint, and the UTF-8 writers all emit through
// appendUtf8, so malformed input is handled alike everywhere. Conversions don't fail: what cannot
// be decoded becomes U+FFFD, and what Windows-1252 cannot hold becomes '?'. Callers that must know
// about such a loss ask fitsCp1252 first.
constexpr char32_t kReplacement = 0xFFFD;

// Code points of the bytes 0x80..0x9F in Windows-1252; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one code point at text[at], advancing at; malformed sequences yield U+FFFD and skip one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& at)
{
    // Needs at < text.size(). The lead byte is consumed before any check, so the callers' loops
    // move forward even on malformed input.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte gives the number of continuation bytes, the first payload bits and the
    // smallest value that needs this length. For C3 A9 the payload is 3, then (3 << 6) | 0x29 =
    // 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    if (text.size() - at < static_cast<std::size_t>(extra))
        return kReplacement;
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (next & 0x3F);
    }
    // From here the whole sequence is consumed, even if its value is refused: the overlong C0 80
    // gives a single U+FFFD for both bytes. A truncated sequence or a wrong continuation byte
    // returns earlier, with only the lead consumed.
    at += static_cast<std::size_t>(extra);
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

// Expects a valid code point, as no range is checked. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Low byte first, and only the lower 16 bits are kept, so larger code points must be split into
// surrogates beforehand.
void appendUnit(std::string& out, char32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

// The Windows-1252 byte of a code point, or -1 when the page has none.
int cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    // The table position gives the byte: U+20AC is entry 0 and so becomes 0x80.
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

std::string utf8ToUtf16le(std::string_view utf8)
{
    std::string out;
    // Enough for any input, as no UTF-8 byte yields more than two bytes of UTF-16.
    out.reserve(utf8.size() * 2);
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, at);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600: its upper bits give 0xD83D, its lower ten
            // 0xDE00.
            appendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, cp);
        }
    }
    return out;
}

std::string utf16leToUtf8(std::string_view bytes)
{
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        // A high surrogate counts only with a low one right behind it; the pair is then consumed
        // together by the extra increment.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const int byte = cp1252Byte(nextCodePoint(utf8, at));
        // Malformed UTF-8 also ends up as '?', because U+FFFD has no byte in the page.
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
    }
    return out;
}

bool fitsCp1252(std::string_view utf8)
{
    for (std::size_t at = 0; at < utf8.size();) {
        // Malformed text does not fit either, so encodeLinkInfo adds the Unicode form for it.
        if (cp1252Byte(nextCodePoint(utf8, at)) < 0)
            return false;
    }
    return true;
}

std::string_view upToNul(std::string_view text)
{
    // Without a NUL, find gives npos and substr returns the whole text. The result is a view, so
    // the text must outlive it.
    return text.substr(0, text.find('\0'));
}

} // namespace kestrun::shelllink
