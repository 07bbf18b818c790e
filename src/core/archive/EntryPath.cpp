// Entry names checked against escaping the base folder and against what Windows reads as another thing
#include "core/archive/EntryPath.h"

#include "core/archive/ZipNames.h"

#include <array>
#include <cctype>

namespace kestrun::archive {

namespace {

// Characters Windows refuses in a name or reads as a stream (":") or a wildcard.
constexpr std::string_view kReservedCharacters = ":<>\"|?*";

// The parts of a "/"-separated path, empty ones included.
template <typename Visit> bool everyPart(std::string_view path, Visit visit)
{
    std::size_t start = 0;
    // The bound is "<=" so that the part after a trailing "/" is visited too: "a/" gives "a", then
    // with start at 2 an empty part, and start 3 ends the loop. An empty path gives one empty
    // part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (!visit(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// Only text is folded, so upper must already be in capitals.
bool equalsUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i])
            return false;
    return true;
}

// Windows takes a name for a device by what comes before its first "." with trailing blanks dropped.
bool isDeviceName(std::string_view part)
{
    // With no "." find gives npos and the whole part is the stem. "nul .txt" gives "nul ", then
    // "nul", which is a device.
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsUpper(stem, device))
            return true;
    if (stem.size() < 4 || (!equalsUpper(stem.substr(0, 3), "COM") && !equalsUpper(stem.substr(0, 3), "LPT")))
        return false;
    // The whole rest is compared, since a superscript digit takes two bytes in UTF-8. "COM10"
    // leaves "10", which matches nothing and stays an ordinary name.
    const std::string_view number = stem.substr(3);
    static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == kSuperscripts[0] ||
           number == kSuperscripts[1] || number == kSuperscripts[2];
}

bool isWindowsSafePart(std::string_view part)
{
    // The test for empty comes first because back() needs at least one character. It also makes an
    // empty path, or one with a doubled or trailing "/", count as unsafe.
    if (part.empty() || part.back() == '.' || part.back() == ' ' || isDeviceName(part))
        return false;
    for (std::size_t at = 0; at < part.size(); ++at)
        if (kReservedCharacters.find(part[at]) != std::string_view::npos || controlCharacterAt(part, at) != 0)
            return false;
    return true;
}

} // namespace

std::optional<std::string> safeRelativePath(std::string_view entryName)
{
    std::string name(entryName);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // Runs after the "\" are turned, so that a network path such as "\\host\share" is caught as
    // absolute too.
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;

    std::string result;
    const bool inside = everyPart(name, [&](std::string_view part) {
        // Refused even where the path would stay inside, as in "a/../b"; nothing is resolved.
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            // The separator goes only between kept parts, so "./a//b/" becomes "a/b".
            if (!result.empty())
                result += '/';
            result += part;
        }
        return true;
    });
    if (!inside || result.empty())
        return std::nullopt;
    return result;
}

bool isWindowsSafePath(std::string_view relativePath)
{
    return everyPart(relativePath, isWindowsSafePart);
}

} // namespace kestrun::archive
