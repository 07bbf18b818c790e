// The entries of a release archive, as its side file "<archive>.entries" lists them: names, contents, byte spans
#include "core/release/EntryList.h"

#include "core/release/Hex.h"
#include "core/release/ManifestText.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace kestrun::release {

namespace {

constexpr std::string_view kArchivePrefix = "archive ";
// the longest entry line: digest, three decimals of 20 digits, four blanks, the longest name
constexpr std::size_t kMaxLine = 64 + 3 * 20 + 4 + kMaxEntryNameSize;

bool isValidEntryName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxEntryNameSize && isPrintableText(name, LineCharacters::Utf8);
}

// The problem of one entry line, or empty with entry filled.
std::string parseArchiveEntry(std::string_view line, ArchiveEntry& entry)
{
    std::string_view fields[4];
    if (!takeFields(line, fields))
        return "not an entry \"<sha256> <size> <offset> <length> <name>\"";
    const auto digest = fromHex<32>(fields[0]);
    if (!digest)
        return "the SHA-256 is not 64 lower-case hex digits";
    const auto size = decimalOf(fields[1]), offset = decimalOf(fields[2]), length = decimalOf(fields[3]);
    if (!size || !offset || !length)
        return "the size, offset or length is not a decimal number of bytes";
    if (!isValidEntryName(line))
        return "the entry name may not be listed";
    entry = {std::string(line), *size, *digest, *offset, *length};
    return {};
}

// The problem with the entries' names and spans as a whole, or empty: each name once, each span at least a local
// header long, inside the archive and apart from every other.
std::string checkEntries(const EntryList& list)
{
    std::unordered_set<std::string_view> names;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const ArchiveEntry& entry : list.entries) {
        if (!names.insert(entry.name).second)
            return "the entry " + entry.name + " is listed twice";
        if (entry.length < kMinEntrySpan || entry.offset > list.archive.size ||
            entry.length > list.archive.size - entry.offset)
            return "the span of " + entry.name + " does not lie within the archive";
        spans.emplace_back(entry.offset, entry.length);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first - spans[i - 1].first < spans[i - 1].second)
            return "the spans at " + std::to_string(spans[i - 1].first) + " and " + std::to_string(spans[i].first) +
                   " overlap";
    return {};
}

std::string parseLines(std::string_view text, EntryList& list)
{
    std::vector<std::string_view> lines;
    if (std::string problem = splitLines(text, kMaxEntryListSize, kMaxLine, LineCharacters::Utf8, lines);
        !problem.empty())
        return problem;
    if (lines.empty() || lines[0] != kEntryListVersionLine)
        return "not an entry list of version 1: the first line is not \"" + std::string(kEntryListVersionLine) + "\"";
    if (lines.size() < 2 || !lines[1].starts_with(kArchivePrefix))
        return lineLabel(1) + "not \"archive <sha256> <size> <name>\"";
    if (std::string problem = parseManifestEntry(lines[1].substr(kArchivePrefix.size()), list.archive);
        !problem.empty())
        return lineLabel(1) + problem;
    if (lines.size() - 2 > kMaxListedEntries)
        return "more than " + std::to_string(kMaxListedEntries) + " entries";
    list.entries.resize(lines.size() - 2);
    for (std::size_t i = 2; i < lines.size(); ++i)
        if (std::string problem = parseArchiveEntry(lines[i], list.entries[i - 2]); !problem.empty())
            return lineLabel(i) + problem;
    return checkEntries(list);
}

bool sameListing(const ManifestEntry& a, const ManifestEntry& b)
{
    return a.name == b.name && a.size == b.size && a.sha256 == b.sha256;
}

} // namespace

const ArchiveEntry* EntryList::find(std::string_view name) const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

std::string writeEntryList(const EntryList& list)
{
    if (const std::string problem = checkEntries(list); !problem.empty())
        throw std::invalid_argument(problem);
    std::string text =
        std::string(kEntryListVersionLine) + "\n" + std::string(kArchivePrefix) + manifestEntryLine(list.archive);
    for (const ArchiveEntry& entry : list.entries) {
        if (!isValidEntryName(entry.name))
            throw std::invalid_argument("the entry name \"" + entry.name + "\" may not be listed");
        text += toHex(entry.sha256) + ' ' + std::to_string(entry.size) + ' ' + std::to_string(entry.offset) + ' ' +
                std::to_string(entry.length) + ' ' + entry.name + '\n';
    }
    return text;
}

EntryListReading readEntryList(std::string_view text, const ReleaseManifest& manifest, std::string_view archive)
{
    EntryListReading reading;
    const ManifestEntry* listed = manifest.entryListOf(archive);
    const std::string side = entryListFileName(archive);
    if (!listed) {
        reading.problem = "the manifest lists no entries of " + std::string(archive);
        return reading;
    }
    Sha256 hash;
    hash.append(text.data(), text.size());
    if (text.size() != listed->size || hash.digest() != listed->sha256) {
        reading.problem = side + " does not match its size and SHA-256 in the manifest";
        return reading;
    }
    reading = parseEntryList(text);
    if (reading.ok() && !sameListing(reading.list.archive, *manifest.find(archive))) {
        reading.problem = side + " lists the entries of another archive than the manifest's " + std::string(archive);
        reading.list = {};
    }
    return reading;
}

EntryListReading parseEntryList(std::string_view text)
{
    EntryListReading reading;
    reading.problem = parseLines(text, reading.list);
    if (!reading.ok())
        reading.list = {};
    return reading;
}

} // namespace kestrun::release
