// Where a shortcut's target lies: the target ID list and LinkInfo structures of a shortcut file
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrun::shelllink {

// True for a local absolute path with a drive letter ("C:\..." ).
bool isLocalDrivePath(std::string_view path);

// The LinkTargetIDList structure (its size field included) for a local drive path: My Computer, the volume,
// one file-entry item per folder and one for the target itself (a folder item when the path ends in "\").
std::string encodeTargetIdList(std::string_view localPath);

// The LinkInfo structure for a local drive path: a VolumeID of a fixed drive, the local base path in
// Windows-1252, and its Unicode form as well when the path does not fit that code page.
std::string encodeLinkInfo(std::string_view localPath);

// The target path held by an ID list (the bytes after its size field); empty when it names no file-system path,
// nothing when an item runs past the end.
std::optional<std::string> decodeTargetIdList(std::string_view idList);

// The target path held by a LinkInfo structure (the whole structure), the network path first when there is one;
// nothing when the structure is damaged.
std::optional<std::string> decodeLinkInfo(std::string_view linkInfo);

} // namespace kestrun::shelllink
