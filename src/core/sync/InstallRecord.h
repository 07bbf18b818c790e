// The record of an installation, kept beside the installed files: the release installed and the files each archive
// wrote, for the refusal of an older release, repair and uninstall
//
// Text, every line ended by one LF:
//     kestrun-install-record 1
//     release <release number, decimal; 0 for an installation without a signed manifest>
//     archive <sha256|crc32> <archive's file name>              (one line per archive, in the order unpacked)
//     <digest, 64 or 8 lower-case hex digits> <size> <path>     (one line per file the archive wrote)
// A path is relative to the install folder as the engine writes it ("/" separators, no empty, "." or ".." part,
// nothing Windows would read as another name), each path once per archive without regard to ASCII case. A later
// archive may list a path of an earlier one: it wrote over it.
#pragma once

#include "core/sync/ArchiveEntries.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::sync {

inline constexpr std::string_view kInstallRecordName = "kestrun-install.record";
inline constexpr std::string_view kInstallRecordVersionLine = "kestrun-install-record 1";
inline constexpr std::size_t kMaxInstallRecordSize = 64u << 20;
inline constexpr std::size_t kMaxRecordedPath = 1024;
inline constexpr std::size_t kMaxRecordedArchives = 16;
inline constexpr std::size_t kMaxRecordedFiles = 400000;

struct RecordedFile
{
    std::string path;
    std::uint64_t size = 0;
    release::Sha256Digest sha256{}; // for an archive recorded with ContentCheck::Sha256
    std::uint32_t crc32 = 0;        // for one recorded with ContentCheck::Crc32
};

struct RecordedArchive
{
    std::string name;
    ContentCheck check = ContentCheck::Sha256;
    std::vector<RecordedFile> files;
};

struct InstallRecord
{
    std::uint64_t release = 0;
    std::vector<RecordedArchive> archives;
};

struct RecordReading
{
    bool ok() const
    {
        return problem.empty();
    }
    InstallRecord record;
    std::string problem; // empty when the record was taken; else why not (English, for the log)
};

// The record's text. Throws std::invalid_argument when a name or path may not be recorded (see above).
std::string writeInstallRecord(const InstallRecord& record);

// Reads a record's text, keeping every rule above; on refusal the record is empty and must not be trusted: the
// installation counts as one without a record.
RecordReading parseInstallRecord(std::string_view text);

// Reads the record in the native folder installFolder (ending with a delimiter). problem "no record" when there is
// none.
RecordReading readInstallRecord(const std::string& installFolder);

// Writes the record into the native folder installFolder (ending with a delimiter) in one step: written beside,
// flushed to the disk, then renamed over the record, its folder flushed, so that a power cut leaves the old record or
// the new one. False when it cannot be written or put in place (the file beside is removed).
bool saveInstallRecord(const std::string& installFolder, const InstallRecord& record);

} // namespace kestrun::sync
