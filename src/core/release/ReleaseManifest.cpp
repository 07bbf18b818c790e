// The release manifest: the signed list of a release's files with their sizes and SHA-256 digests, as text
#include "core/release/ReleaseManifest.h"

#include "core/release/Hex.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace kestrun::release {

namespace {

constexpr std::string_view kSignaturePrefix = "signature ";

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string entryLine(const ManifestEntry& entry)
{
    return toHex(entry.sha256) + ' ' + std::to_string(entry.size) + ' ' + entry.name + '\n';
}

// A decimal size without sign, blank or leading zero, within 64 bits.
std::optional<std::uint64_t> sizeOf(std::string_view digits)
{
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return size;
}

// The problem of one entry line, or empty with entry filled.
std::string parseEntry(std::string_view line, ManifestEntry& entry)
{
    const std::size_t sizeEnd = line.size() > 65 ? line.find(' ', 65) : std::string_view::npos;
    if (line.size() < 68 || line[64] != ' ' || sizeEnd == std::string_view::npos)
        return "not an entry \"<sha256> <size> <name>\"";
    const auto digest = fromHex<32>(line.substr(0, 64));
    if (!digest)
        return "the SHA-256 is not 64 lower-case hex digits";
    const auto size = sizeOf(line.substr(65, sizeEnd - 65));
    if (!size)
        return "the size is not a decimal number of bytes";
    const std::string_view name = line.substr(sizeEnd + 1);
    if (!isValidFileName(name))
        return "the file name may not be listed";
    entry = {std::string(name), *size, *digest};
    return {};
}

// Splits text into its lines; the problem when it is not made of whole lines within the limits.
std::string splitLines(std::string_view text, std::vector<std::string_view>& lines)
{
    if (text.size() > kMaxManifestSize)
        return "larger than " + std::to_string(kMaxManifestSize) + " bytes";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            return "truncated: the last line has no line end";
        const std::string_view line = text.substr(start, end - start);
        const std::string where = "line " + std::to_string(lines.size() + 1) + ": ";
        if (line.size() > kMaxManifestLine)
            return where + "longer than " + std::to_string(kMaxManifestLine) + " bytes";
        if (std::any_of(line.begin(), line.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
            return where + "a control or non-ASCII character";
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || lines.front() != kManifestVersionLine)
        return "not a release manifest of version 1: the first line is not \"" + std::string(kManifestVersionLine) +
               "\"";
    if (lines.size() < 2 || !lines.back().starts_with(kSignaturePrefix))
        return "no signature line at the end";
    return {};
}

// Reads the entry lines between the version line and the signature line.
std::string parseEntries(const std::vector<std::string_view>& lines, ReleaseManifest& manifest)
{
    if (lines.size() - 2 > kMaxManifestEntries)
        return "more than " + std::to_string(kMaxManifestEntries) + " files";
    std::unordered_set<std::string> seen;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        ManifestEntry entry;
        if (const std::string problem = parseEntry(lines[i], entry); !problem.empty())
            return where + problem;
        if (!seen.insert(lowerCase(entry.name)).second)
            return where + "the file name " + entry.name + " is listed twice";
        manifest.entries.push_back(std::move(entry));
    }
    return {};
}

ManifestReading read(std::string_view text, const PublicKey* key)
{
    ManifestReading reading;
    std::vector<std::string_view> lines;
    if (reading.problem = splitLines(text, lines); !reading.problem.empty())
        return reading;
    const auto signature = fromHex<64>(lines.back().substr(kSignaturePrefix.size()));
    if (!signature) {
        reading.problem = "line " + std::to_string(lines.size()) + ": the signature is not 128 lower-case hex digits";
        return reading;
    }
    if (key) {
        reading.signatureChecked = true;
        const std::string_view signedPart = text.substr(0, text.size() - lines.back().size() - 1);
        if (!verify(*key, signedPart, *signature)) {
            reading.problem = "the signature does not verify with the release key";
            return reading;
        }
    }
    reading.problem = parseEntries(lines, reading.manifest);
    if (!reading.ok())
        reading.manifest = {};
    return reading;
}

} // namespace

const ManifestEntry* ReleaseManifest::find(std::string_view name) const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

bool isValidFileName(std::string_view name)
{
    constexpr std::string_view forbidden = "/\\:*?\"<>|";
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name.front() != ' ' &&
           name.back() != ' ' && name.back() != '.' && std::all_of(name.begin(), name.end(), [&](char c) {
               return c >= 0x20 && c <= 0x7E && forbidden.find(c) == std::string_view::npos;
           });
}

std::string writeManifest(const std::vector<ManifestEntry>& entries, const SecretKey& secret)
{
    std::string text = std::string(kManifestVersionLine) + '\n';
    std::unordered_set<std::string> seen;
    for (const ManifestEntry& entry : entries) {
        if (!isValidFileName(entry.name) || lowerCase(entry.name) == kManifestName)
            throw std::invalid_argument("the file name \"" + entry.name + "\" may not be listed");
        if (!seen.insert(lowerCase(entry.name)).second)
            throw std::invalid_argument("the file name \"" + entry.name + "\" repeats another without regard to case");
        text += entryLine(entry);
    }
    return text + std::string(kSignaturePrefix) + toHex(sign(secret, text)) + '\n';
}

ManifestReading readManifest(std::string_view text, const PublicKey& key)
{
    return read(text, &key);
}

ManifestReading parseManifest(std::string_view text)
{
    return read(text, nullptr);
}

} // namespace kestrun::release
