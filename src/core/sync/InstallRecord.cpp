/*
 * Turns an install record into text and back, and keeps it as a file in the install folder. The
 * text is a version line, a release line, then each archive line followed by the lines of its
 * files. Writing and parsing both end in the same checkRecord, so they hold a record to the same
 * limits and uniqueness rules. Reading checks the file's kind and size before parsing; saving
 * builds the whole text before it creates a file. Parsing problems travel as texts, where empty
 * means success.
 */
#include "core/sync/InstallRecord.h"

#include "core/archive/EntryPath.h"
#include "core/archive/ArchiveFile.h"
#include "core/platform/FileSystem.h"
#include "core/release/Hex.h"
#include "core/release/ManifestText.h"
#include "core/release/ReleaseManifest.h"

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace kestrun::sync {

namespace {

constexpr std::string_view kReleasePrefix = "release ";
constexpr std::string_view kArchivePrefix = "archive ";
// the longest file line: a SHA-256, a decimal of 20 digits, two blanks, the longest path
constexpr std::size_t kMaxLine = 64 + 20 + 2 + kMaxRecordedPath;

// These words must stay the ones parseArchiveLine accepts, or written records could not be read
// back.
std::string_view checkName(ContentCheck check)
{
    return check == ContentCheck::Sha256 ? "sha256" : "crc32";
}

// True when path is a relative path exactly as the engine writes it.
bool isRecordablePath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxRecordedPath ||
        !release::isPrintableText(path, release::LineCharacters::Utf8))
        return false;
    // A path that safeRelativePath refuses or would return in another form is rejected, not
    // corrected, so the recorded text is exactly the path used.
    const std::optional<std::string> safe = archive::safeRelativePath(path);
    return safe && *safe == path && archive::isWindowsSafePath(path);
}

std::string digestText(const RecordedFile& file, ContentCheck check)
{
    if (check == ContentCheck::Sha256)
        return release::toHex(file.sha256);
    // High byte first, so that the digits read like the number: 0x1234ABCD becomes the bytes 12 34
    // AB CD, which parseFileLine puts together again in the same order.
    const std::array<unsigned char, 4> bytes{
        static_cast<unsigned char>(file.crc32 >> 24), static_cast<unsigned char>(file.crc32 >> 16),
        static_cast<unsigned char>(file.crc32 >> 8), static_cast<unsigned char>(file.crc32)};
    return release::toHex(bytes);
}

// The problem of an archive line's fields, or empty with archive filled.
std::string parseArchiveLine(std::string_view line, RecordedArchive& archive)
{
    const std::size_t blank = line.find(' ');
    // Without a blank this is the whole line, which the next test rejects before blank is used as
    // a position.
    const std::string_view check = line.substr(0, blank);
    if (blank == std::string_view::npos || (check != "sha256" && check != "crc32"))
        return "not \"archive <sha256|crc32> <name>\"";
    archive.check = check == "sha256" ? ContentCheck::Sha256 : ContentCheck::Crc32;
    // Only the first blank separates; any later one belongs to the name, and isValidFileName
    // decides whether it may stand.
    archive.name = std::string(line.substr(blank + 1));
    if (!release::isValidFileName(archive.name))
        return "the archive's name may not be recorded";
    return {};
}

// The problem of a file line, or empty with file filled.
std::string parseFileLine(std::string_view line, ContentCheck check, RecordedFile& file)
{
    std::string_view fields[2];
    // Takes the digest and the size off the front of line; what is left in line is the path, used
    // as such below.
    if (!release::takeFields(line, fields))
        return "not a file \"<digest> <size> <path>\"";
    // The digest's form follows the archive line above this file: 64 hex digits for SHA-256, 8 for
    // CRC-32.
    if (check == ContentCheck::Sha256) {
        const auto digest = release::fromHex<32>(fields[0]);
        if (!digest)
            return "the SHA-256 is not 64 lower-case hex digits";
        file.sha256 = *digest;
    } else {
        const auto digest = release::fromHex<4>(fields[0]);
        if (!digest)
            return "the CRC-32 is not 8 lower-case hex digits";
        // Each byte is widened to 32 unsigned bits before its shift, since a first byte of 0x80 or
        // more would otherwise be shifted into the sign bit of an int.
        file.crc32 = std::uint32_t{(*digest)[0]} << 24 | std::uint32_t{(*digest)[1]} << 16 |
                     std::uint32_t{(*digest)[2]} << 8 | (*digest)[3];
    }
    const auto size = release::decimalOf(fields[1]);
    if (!size)
        return "the size is not a decimal number of bytes";
    if (!isRecordablePath(line))
        return "the path may not be recorded";
    file.size = *size;
    file.path = std::string(line);
    return {};
}

// The problem with the record as a whole, or empty: a bounded number of archives and files, each archive's name
// once, each path once per archive, without regard to ASCII case.
std::string checkRecord(const InstallRecord& record)
{
    if (record.archives.size() > kMaxRecordedArchives)
        return "more than " + std::to_string(kMaxRecordedArchives) + " archives";
    // Holds lower-cased names, so "Main.zip" after "main.zip" counts as a repeat.
    std::unordered_set<std::string> archives;
    std::size_t files = 0;
    for (const RecordedArchive& archive : record.archives) {
        if (!release::isValidFileName(archive.name))
            return "the archive name \"" + archive.name + "\" may not be recorded";
        if (!archives.insert(release::asciiLowerCase(archive.name)).second)
            return "the archive " + archive.name + " is recorded twice";
        // A new set for each archive: two archives may record the same path, one archive may not.
        std::unordered_set<std::string> paths;
        for (const RecordedFile& file : archive.files) {
            if (!isRecordablePath(file.path))
                return "the path \"" + file.path + "\" may not be recorded";
            if (!paths.insert(release::asciiLowerCase(file.path)).second)
                return "the path " + file.path + " is recorded twice for " + archive.name;
        }
        // Summed over all archives, because the limit holds for the record as a whole.
        files += archive.files.size();
    }
    if (files > kMaxRecordedFiles)
        return "more than " + std::to_string(kMaxRecordedFiles) + " files";
    return {};
}

// Fills record as it goes, so after a problem it may be partly filled; parseInstallRecord then
// discards it.
std::string parseLines(std::string_view text, InstallRecord& record)
{
    // Views into text, which must outlive them; names and paths are copied into the record.
    std::vector<std::string_view> lines;
    if (std::string problem =
            release::splitLines(text, kMaxInstallRecordSize, kMaxLine, release::LineCharacters::Utf8, lines);
        !problem.empty())
        return problem;
    if (lines.empty() || lines[0] != kInstallRecordVersionLine)
        return "not an install record of version 1: the first line is not \"" + std::string(kInstallRecordVersionLine) +
               "\"";
    // The count is tested first, so lines[1] is not touched in a text of one line. A missing line,
    // a wrong prefix and a bad number all end in the same message.
    const auto number = lines.size() < 2 || !lines[1].starts_with(kReleasePrefix)
                             ? std::nullopt
                             : release::decimalOf(lines[1].substr(kReleasePrefix.size()));
    if (!number)
        return release::lineLabel(1) + "not \"release <number>\"";
    record.release = *number;
    // At least two lines exist here, so the subtraction cannot wrap. This only bounds the work of
    // the loop: too many files beside few archives can pass it and are caught by checkRecord.
    if (lines.size() - 2 > kMaxRecordedFiles + kMaxRecordedArchives)
        return "more than " + std::to_string(kMaxRecordedFiles) + " files";
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string problem;
        // No valid file line can be taken for an archive line, since it starts with hex digits and
        // "r" is not one. The new element is added before its line is parsed, and later file lines
        // go to the last archive added.
        if (lines[i].starts_with(kArchivePrefix))
            problem = parseArchiveLine(lines[i].substr(kArchivePrefix.size()), record.archives.emplace_back());
        else if (record.archives.empty())
            problem = "a file before the first archive";
        else
            problem =
                parseFileLine(lines[i], record.archives.back().check, record.archives.back().files.emplace_back());
        if (!problem.empty())
            return release::lineLabel(i) + problem;
    }
    // Repeats and totals show only once all lines are in, so these problems carry no line label.
    return checkRecord(record);
}

} // namespace

std::string writeInstallRecord(const InstallRecord& record)
{
    // An unrecordable record is a caller's error and throws before any text is built, unlike a bad
    // text, which parsing reports as a problem.
    if (const std::string problem = checkRecord(record); !problem.empty())
        throw std::invalid_argument(problem);
    std::string text = std::string(kInstallRecordVersionLine) + "\n" + std::string(kReleasePrefix) +
                       std::to_string(record.release) + "\n";
    for (const RecordedArchive& archive : record.archives) {
        // The archive line must come before its files, as the parser gives each file to the latest
        // archive and takes the digest's form from it.
        text += std::string(kArchivePrefix) + std::string(checkName(archive.check)) + ' ' + archive.name + '\n';
        for (const RecordedFile& file : archive.files)
            text += digestText(file, archive.check) + ' ' + std::to_string(file.size) + ' ' + file.path + '\n';
    }
    return text;
}

RecordReading parseInstallRecord(std::string_view text)
{
    InstallRecord record;
    std::string problem = parseLines(text, record);
    // On a problem the record returned is an empty one, not the part read so far.
    return problem.empty() ? RecordReading{std::move(record), {}} : RecordReading{{}, std::move(problem)};
}

RecordReading readInstallRecord(const std::string& installFolder)
{
    // The name is appended to installFolder as it is, with no separator put between them.
    const std::filesystem::path path = platform::nativeFsPath(installFolder + std::string(kInstallRecordName));
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link in the record's place counts as no
    // record, and so does a path whose status cannot be had.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return {{}, "no record"};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return {{}, "the record cannot be read: " + error.message()};
    // Checked before the buffer is allocated, so the file's size cannot demand more memory than
    // the limit.
    if (size > kMaxInstallRecordSize)
        return {{}, "the record is larger than " + std::to_string(kMaxInstallRecordSize) + " bytes"};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    // The file may change after its size was taken: a shorter one fails the read, a longer one
    // fails the test for the end.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())) ||
        in.peek() != std::ifstream::traits_type::eof())
        return {{}, "the record cannot be read whole"};
    return parseInstallRecord(text);
}

bool saveInstallRecord(const std::string& installFolder, const InstallRecord& record)
{
    // Comes first because it throws on an unrecordable record, while the record on disk is still
    // untouched.
    const std::string text = writeInstallRecord(record);
    // beside the record, through the engine's files: on the disk before it takes the record's place, its folder
    // flushed after; what a stopped run leaves beside is swept as the engine's own
    archive::OutputFile file;
    // Each step yields 0 on success and the first failure ends the chain, so commit runs only
    // after the text is written and flushed. If only flushFolder fails, the result is false
    // although commit has succeeded.
    return file.create(installFolder + std::string(kInstallRecordName)) == 0 &&
           file.write(text.data(), text.size()) == 0 && file.finish(std::time(nullptr)) == 0 && file.flush() == 0 &&
           file.commit() == 0 && archive::flushFolder(installFolder) == 0;
}

} // namespace kestrun::sync
