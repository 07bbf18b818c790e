// The release manifest: the signed list of a release's files with their sizes and SHA-256 digests, as text
#include "core/release/ReleaseManifest.h"

#include "core/release/Hex.h"
#include "core/release/ManifestText.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace kestrun::release {

namespace {

constexpr std::string_view kSignaturePrefix = "signature ";
constexpr std::string_view kReleasePrefix = "release ";
constexpr std::string_view kEntriesPrefix = "entries ";

// The problem with the archives that entryLists names, or empty: each is listed once, its side file is listed, and
// no side file is itself an archive with entries.
std::string checkEntryLists(const ReleaseManifest& manifest)
{
    std::unordered_set<std::string> archives(manifest.entryLists.begin(), manifest.entryLists.end());
    if (archives.size() != manifest.entryLists.size())
        return "an archive's entries are listed twice";
    for (const std::string& archive : manifest.entryLists) {
        const std::string side = entryListFileName(archive);
        if (!manifest.find(archive))
            return "entries of " + archive + ", which is not listed";
        if (!manifest.find(side) || archives.count(side))
            return "the entries of " + archive + " are not in a listed side file " + side;
    }
    return {};
}

// Reads the lines between the version line and the signature line.
std::string parseBody(const std::vector<std::string_view>& lines, ReleaseManifest& manifest)
{
    std::size_t i = 1;
    if (manifest.version == 2) {
        const std::string_view line = lines[1];
        const auto release =
            line.starts_with(kReleasePrefix) ? decimalOf(line.substr(kReleasePrefix.size())) : std::nullopt;
        if (!release || *release == 0)
            return lineLabel(1) + "not \"release <number>\" with a decimal number from 1";
        manifest.release = *release;
        ++i;
    }
    std::unordered_set<std::string> seen;
    for (; i + 1 < lines.size(); ++i) {
        if (manifest.version == 2 && lines[i].starts_with(kEntriesPrefix)) {
            manifest.entryLists.emplace_back(lines[i].substr(kEntriesPrefix.size()));
            continue;
        }
        if (manifest.entries.size() == kMaxManifestEntries)
            return "more than " + std::to_string(kMaxManifestEntries) + " files";
        ManifestEntry entry;
        if (const std::string problem = parseManifestEntry(lines[i], entry); !problem.empty())
            return lineLabel(i) + problem;
        if (!seen.insert(asciiLowerCase(entry.name)).second)
            return lineLabel(i) + "the file name " + entry.name + " is listed twice";
        manifest.entries.push_back(std::move(entry));
    }
    return checkEntryLists(manifest);
}

// The version that the first line names, 0 when it names none.
int versionOf(std::string_view firstLine)
{
    return firstLine == kManifestVersionLine ? 1 : firstLine == kManifestVersion2Line ? 2 : 0;
}

ManifestReading read(std::string_view text, const PublicKey* key)
{
    ManifestReading reading;
    std::vector<std::string_view> lines;
    if (reading.problem = splitLines(text, kMaxManifestSize, kMaxManifestLine, LineCharacters::Ascii, lines);
        !reading.problem.empty())
        return reading;
    const int version = lines.empty() ? 0 : versionOf(lines.front());
    if (version == 0) {
        reading.problem = "not a release manifest of version 1 or 2: the first line is not \"" +
                          std::string(kManifestVersionLine) + "\" or \"" + std::string(kManifestVersion2Line) + "\"";
        return reading;
    }
    if (lines.size() < static_cast<std::size_t>(version) + 1 || !lines.back().starts_with(kSignaturePrefix)) {
        reading.problem = "no signature line at the end";
        return reading;
    }
    const auto signature = fromHex<64>(lines.back().substr(kSignaturePrefix.size()));
    if (!signature) {
        reading.problem = lineLabel(lines.size() - 1) + "the signature is not 128 lower-case hex digits";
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
    reading.manifest.version = version;
    reading.problem = parseBody(lines, reading.manifest);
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

const ManifestEntry* ReleaseManifest::entryListOf(std::string_view archive) const
{
    const bool listed = std::find(entryLists.begin(), entryLists.end(), archive) != entryLists.end();
    return listed ? find(entryListFileName(archive)) : nullptr;
}

std::string entryListFileName(std::string_view archive)
{
    return std::string(archive) + ".entries";
}

std::string manifestEntryLine(const ManifestEntry& entry)
{
    return toHex(entry.sha256) + ' ' + std::to_string(entry.size) + ' ' + entry.name + '\n';
}

std::string parseManifestEntry(std::string_view line, ManifestEntry& entry)
{
    const std::size_t sizeEnd = line.size() > 65 ? line.find(' ', 65) : std::string_view::npos;
    if (line.size() < 68 || line[64] != ' ' || sizeEnd == std::string_view::npos)
        return "not an entry \"<sha256> <size> <name>\"";
    const auto digest = fromHex<32>(line.substr(0, 64));
    if (!digest)
        return "the SHA-256 is not 64 lower-case hex digits";
    const auto size = decimalOf(line.substr(65, sizeEnd - 65));
    if (!size)
        return "the size is not a decimal number of bytes";
    const std::string_view name = line.substr(sizeEnd + 1);
    if (!isValidFileName(name))
        return "the file name may not be listed";
    entry = {std::string(name), *size, *digest};
    return {};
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
    return writeManifest(ReleaseManifest{1, 0, entries, {}}, secret);
}

std::string writeManifest(const ReleaseManifest& manifest, const SecretKey& secret)
{
    const bool second = manifest.version == 2;
    if (!second && (manifest.version != 1 || !manifest.entryLists.empty()))
        throw std::invalid_argument("entry lists need a manifest of version 2");
    if (second && manifest.release == 0)
        throw std::invalid_argument("the release number must be at least 1");
    std::string text = std::string(second ? kManifestVersion2Line : kManifestVersionLine) + '\n';
    if (second)
        text += std::string(kReleasePrefix) + std::to_string(manifest.release) + '\n';
    std::unordered_set<std::string> seen;
    for (const ManifestEntry& entry : manifest.entries) {
        if (!isValidFileName(entry.name) || asciiLowerCase(entry.name) == kManifestName)
            throw std::invalid_argument("the file name \"" + entry.name + "\" may not be listed");
        if (!seen.insert(asciiLowerCase(entry.name)).second)
            throw std::invalid_argument("the file name \"" + entry.name + "\" repeats another without regard to case");
        text += manifestEntryLine(entry);
    }
    if (const std::string problem = checkEntryLists(manifest); !problem.empty())
        throw std::invalid_argument(problem);
    for (const std::string& archive : manifest.entryLists)
        text += std::string(kEntriesPrefix) + archive + '\n';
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
