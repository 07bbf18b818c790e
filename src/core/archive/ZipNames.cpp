// Entry names as UTF-8: flagged UTF-8, or the DOS code page 437 that DOS and Windows tools write
#include "core/archive/ZipNames.h"

#include <cstdint>
#include <cstdio>

namespace kestrun::archive {

namespace {

// Code points of the bytes 0x80..0xFF in code page 437.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Host systems whose tools write names in the OEM code page: MS-DOS (FAT), OS/2 (HPFS), Windows NTFS, VFAT.
bool writesOemNames(uint8_t hostSystem)
{
    return hostSystem == 0 || hostSystem == 6 || hostSystem == 11 || hostSystem == 14;
}

// Handles code points up to 0xFFFF, which covers every 16-bit entry of kCp437High; there is no
// four-byte branch. For example 0x00E9 becomes C3 A9, and 0x2502 becomes E2 94 82.
void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | codePoint >> 6);
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | codePoint >> 12);
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        // minimum is the smallest code point that needs a sequence of this length, so a smaller
        // result reveals an overlong form.
        uint32_t codePoint = 0, minimum = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
        } else {
            return false;
        }
        // at is below text.size() here, so the subtraction cannot wrap, and a sequence cut off by
        // the end is refused before its missing bytes are read.
        if (text.size() - at < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }
        // C0 AF decodes to 0x2F, below the minimum of 0x80, and is refused; F4 90 80 80 gives
        // 0x110000, past the last code point. Leads F5 to F7 pass the mask above and are stopped
        // only here.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

std::string cp437ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and a negative value would pass for a byte below 0x80 instead of
        // reaching the table.
        const auto byte = static_cast<unsigned char>(c);
        // Byte 0x82 takes table entry 2, 0x00E9. Bytes below 0x80 stay as they are, control
        // characters included.
        appendUtf8(out, byte < 0x80 ? byte : kCp437High[byte - 0x80]);
    }
    return out;
}

std::string decodeEntryName(std::string_view raw, bool utf8Flag, uint8_t hostSystem)
{
    // The flag alone is not enough: flagged bytes must also be well-formed. The fallback cannot
    // fail, since code page 437 gives every byte a character.
    if ((utf8Flag || !writesOemNames(hostSystem)) && isValidUtf8(raw))
        return std::string(raw);
    return cp437ToUtf8(raw);
}

std::size_t controlCharacterAt(std::string_view text, std::size_t at)
{
    // at must be below text.size(); it is not checked here.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F)
        return 1;
    // The mask accepts second bytes 0x80 to 0x9F, so C2 85 counts as a control character while C2
    // A0, the no-break space, does not.
    const bool c1 = byte == 0xC2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80;
    return c1 ? 2 : 0;
}

std::string printableName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size(); ++at) {
        const std::size_t control = controlCharacterAt(name, at);
        if (control == 0) {
            out += name[at];
            continue;
        }
        char escaped[8];
        if (control == 2)
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(name[++at]));
        else
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(name[at]));
        out += escaped;
    }
    return out;
}

} // namespace kestrun::archive
