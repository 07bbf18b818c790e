// One link record of the Shell Link Binary File Format ([MS-SHLLINK]) and its encoding to and from bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::shelllink {

// The fields of a shortcut file. Texts are UTF-8; an absent optional means the file holds no such string.
struct LnkRecord
{
    // The target in Windows form ("C:\VELOR07\KORVINAX.EXE"); empty when the link has none.
    std::string targetPath;
    std::optional<std::string> description;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> arguments;
    std::optional<std::string> iconLocation;
    std::uint32_t iconIndex = 0;
    std::uint32_t showCommand = 1;
    std::uint16_t hotKey = 0;

    bool operator==(const LnkRecord&) const = default;
};

// The bytes of a shortcut file as the Windows shell writes it for a local target: the header, a target ID
// list (My Computer, the drive, each folder, the file) and LinkInfo with a fixed-drive VolumeID and the local
// base path, then the present strings in UTF-16 and the terminal block. A target that is not a local drive
// path ("X:\...") gets neither ID list nor LinkInfo and is kept as the link's relative path. Strings longer
// than 65535 UTF-16 units are cut to that length.
std::string encodeLnk(const LnkRecord& record);

// The record held by a shortcut file, from the shell or from encodeLnk; nothing when the bytes are not a
// shortcut file or a part of it runs past the end. String counts with or without a trailing NUL are both
// accepted; every text ends at its first NUL. Extra data blocks are ignored.
std::optional<LnkRecord> decodeLnk(std::string_view bytes);

} // namespace kestrun::shelllink
