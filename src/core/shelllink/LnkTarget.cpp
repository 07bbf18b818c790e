// Where a shortcut's target lies: target ID list and LinkInfo, written as the Windows shell writes them
#include "core/shelllink/LnkTarget.h"

#include "core/shelllink/LnkBytes.h"
#include "core/shelllink/LnkText.h"

#include <cctype>
#include <vector>

namespace kestrun::shelllink {

namespace {

// CLSID_MyComputer {20D04FE0-3AEA-1069-A2D8-08002B30309D} in its stored byte order.
constexpr char kMyComputer[] = "\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D";
constexpr std::uint32_t kSortIndexMyComputer = 0x50;
constexpr std::uint32_t kVolumeItemType = 0x2F;  // volume with a name
constexpr std::uint32_t kFolderItemType = 0x31;  // file entry: directory
constexpr std::uint32_t kFileItemType = 0x32;    // file entry: file
constexpr std::uint32_t kUnicodeNameFlag = 0x04; // file entry whose primary name is UTF-16
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;
constexpr std::uint32_t kFileEntryExtensionVersion = 3; // the Windows XP form; later versions read it too
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
// With the two size bytes and the type byte in front, a volume item is 25 bytes long.
constexpr std::size_t kVolumeNameField = 22; // the name field of a volume item, zero-filled
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr std::uint32_t kLinkInfoHeaderSizeUnicode = 0x24;
constexpr std::uint32_t kVolumeIdSize = 0x11; // four fields and an empty label
// An item states its length in 16 bits, and so does the list as a whole.
constexpr std::size_t kMaxItemSize = 0xFFFF;

struct SplitPath
{
    std::string volume;             // "C:\"
    std::vector<std::string> names; // each folder, then the target
    bool targetIsFolder = false;    // the path ends in "\"
};

// The path must already satisfy isLocalDrivePath, since its first character and the text after the
// third are taken unchecked. Doubled and trailing backslashes produce no empty names: "c:\a\\b\"
// gives volume "C:\", the names "a" and "b", and targetIsFolder true.
SplitPath splitLocalPath(std::string_view path)
{
    SplitPath split;
    split.volume = {static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':', '\\'};
    std::string_view rest = path.substr(3);
    // This has to be read before the loop, which consumes rest.
    split.targetIsFolder = !rest.empty() && rest.back() == '\\';
    while (!rest.empty()) {
        const auto end = rest.find('\\');
        const std::string_view name = rest.substr(0, end);
        if (!name.empty())
            split.names.emplace_back(name);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return split;
}

// A file-entry item: its 8-bit primary name, then the long name in UTF-16 inside a 0xBEEF0004 extension block.
void appendFileEntry(ByteWriter& out, std::string_view name, bool folder)
{
    // Both sizes are written as zero and patched at the end, once the names are in. The fixed
    // fields take 14 bytes, which is why fileEntryName looks for the primary name at offset 14.
    const std::size_t start = out.size();
    out.u16(0);
    out.u8(folder ? kFolderItemType : kFileItemType);
    out.u8(0);
    out.u32(0); // file size
    out.u32(0); // modification time
    out.u16(folder ? kFileAttributeDirectory : 0);
    out.bytes(utf8ToCp1252(name));
    out.u8(0);
    // Padding keeps the extension block at an even offset within the item. For the name "AB" the
    // count is 14 + 2 + 1 = 17, so one byte is added and the block starts at 18.
    if ((out.size() - start) % 2 != 0)
        out.u8(0);
    const std::size_t extension = out.size();
    out.u16(0);
    out.u16(kFileEntryExtensionVersion);
    out.u32(kFileEntryExtension);
    out.u32(0);    // creation time
    out.u32(0);    // last access time
    out.u16(0x14); // the identifier Windows XP writes with version 3
    out.u16(0);    // no localized name
    out.bytes(utf8ToUtf16le(name));
    out.u16(0);
    // The item's last two bytes hold the block's offset, which is how fileEntryName finds it. They
    // count towards both sizes: for "AB" the block is 20 + 4 + 2 + 2 = 28 bytes and the item 18 +
    // 28 = 46.
    out.u16(static_cast<std::uint32_t>(extension - start));
    out.patch16(extension, static_cast<std::uint32_t>(out.size() - extension));
    out.patch16(start, static_cast<std::uint32_t>(out.size() - start));
}

// The primary name of a file-entry item, or the long name of its 0xBEEF0004 block when it has one.
std::optional<std::string> fileEntryName(const ByteReader& item, std::uint32_t type)
{
    const auto size = item.size();
    // The caller passes items of at least 16 bytes, so size - 2 cannot wrap. The offset must lie
    // behind the fixed fields and leave 8 bytes for the block's size, version and signature.
    if (const auto extension = item.u16At(size - 2); extension && *extension >= 14 && *extension + 8 <= size) {
        const auto signature = item.u32At(*extension + 4);
        const auto version = item.u16At(*extension + 2).value_or(0);
        if (signature == kFileEntryExtension && version >= 3) {
            // The fixed part before the long name depends on the block's version; 20 matches what
            // appendFileEntry writes for version 3. If no terminated name is found there, the
            // primary name below is used instead.
            const std::size_t nameAt = *extension + (version >= 9 ? 46 : version >= 8 ? 42 : version >= 7 ? 38 : 20);
            if (const auto longName = item.wideStringAt(nameAt))
                return utf16leToUtf8(*longName);
        }
    }
    if ((type & kUnicodeNameFlag) != 0) {
        const auto wide = item.wideStringAt(14);
        return wide ? std::optional(utf16leToUtf8(*wide)) : std::nullopt;
    }
    const auto narrow = item.cStringAt(14);
    return narrow ? std::optional(cp1252ToUtf8(*narrow)) : std::nullopt;
}

// A string of a LinkInfo-like structure: the Unicode one when its offset is given, else the 8-bit one.
std::optional<std::string> structureString(const ByteReader& data, std::uint32_t offset, std::uint32_t unicodeOffset)
{
    // A given Unicode offset is binding: if its string has no terminator the result is nothing,
    // without falling back to the 8-bit one.
    if (unicodeOffset != 0) {
        const auto wide = data.wideStringAt(unicodeOffset);
        return wide ? std::optional(utf16leToUtf8(*wide)) : std::nullopt;
    }
    // Offset zero counts as an absent string and gives an empty text, not an error.
    if (offset == 0)
        return std::string();
    const auto narrow = data.cStringAt(offset);
    return narrow ? std::optional(cp1252ToUtf8(*narrow)) : std::nullopt;
}

// The network path of a CommonNetworkRelativeLink structure at offset: its net name.
std::optional<std::string> networkName(std::string_view linkInfo, std::uint32_t offset)
{
    const ByteReader outer(linkInfo);
    const auto size = outer.u32At(offset);
    const auto structure = size ? outer.bytesAt(offset, *size) : std::nullopt;
    if (!structure)
        return std::nullopt;
    // Reading through the structure's own slice makes offsets relative to its start and keeps them
    // from reaching beyond its stated size.
    const ByteReader cnrl(*structure);
    const auto netNameOffset = cnrl.u32At(8);
    if (!netNameOffset)
        return std::nullopt;
    // The Unicode offset field sits at 0x14, so it can exist only when the net name starts later
    // than that. With the name at exactly 0x14 there is no such field, and zero selects the 8-bit
    // name.
    const auto unicodeOffset = *netNameOffset > 0x14 ? cnrl.u32At(0x14) : std::optional<std::uint32_t>(0);
    if (!unicodeOffset)
        return std::nullopt;
    return structureString(cnrl, *netNameOffset, *unicodeOffset);
}

} // namespace

bool isLocalDrivePath(std::string_view path)
{
    // The size test guards the indexing, and the cast is needed because isalpha is undefined for
    // negative char values.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

std::string encodeTargetIdList(std::string_view localPath)
{
    const SplitPath split = splitLocalPath(localPath);
    ByteWriter out;
    // Placeholder for the list size, patched at the end.
    out.u16(0);
    // The root item's length: 2 size bytes, type, sort index and 16 CLSID bytes make 20.
    out.u16(20);
    out.u8(0x1F);
    out.u8(kSortIndexMyComputer);
    out.bytes(std::string_view(kMyComputer, 16));
    out.u16(3 + kVolumeNameField);
    out.u8(kVolumeItemType);
    out.bytes(split.volume);
    out.bytes(std::string(kVolumeNameField - split.volume.size(), '\0'));
    for (std::size_t i = 0; i < split.names.size(); ++i) {
        const std::size_t before = out.size();
        // Every name but the last is a folder; the last is one only if the path ended in a
        // backslash.
        appendFileEntry(out, split.names[i], i + 1 < split.names.size() || split.targetIsFolder);
        // The item's 16-bit size field would have wrapped by now, so the real growth is compared.
        // An empty result tells encodeLnk to leave the list out.
        if (out.size() - before > kMaxItemSize)
            return {};
    }
    out.u16(0);
    if (out.size() - 2 > kMaxItemSize)
        return {};
    // The size covers the items and the zero-size terminator but not this field itself.
    out.patch16(0, static_cast<std::uint32_t>(out.size() - 2));
    return out.data();
}

std::string encodeLinkInfo(std::string_view localPath)
{
    const bool unicode = !fitsCp1252(localPath);
    const std::string basePath = utf8ToCp1252(localPath) + '\0';
    const std::uint32_t headerSize = unicode ? kLinkInfoHeaderSizeUnicode : kLinkInfoHeaderSize;
    const std::uint32_t basePathOffset = headerSize + kVolumeIdSize;
    // For "C:\A.TXT" the header is 28 bytes, the base path starts at 28 + 17 = 45 and takes 9
    // bytes with its NUL, so the suffix is at 54 and the structure ends at 55.
    const auto suffixOffset = static_cast<std::uint32_t>(basePathOffset + basePath.size());

    ByteWriter out;
    out.u32(0);
    out.u32(headerSize);
    out.u32(kVolumeIdAndLocalBasePath);
    out.u32(headerSize);
    out.u32(basePathOffset);
    out.u32(0); // no network link
    out.u32(suffixOffset);
    const std::string wideBasePath = utf8ToUtf16le(localPath) + std::string(2, '\0');
    if (unicode) {
        // The wide base path follows the one-byte empty suffix, hence + 1; the wide empty suffix
        // comes after that path and its terminator.
        out.u32(suffixOffset + 1);
        out.u32(static_cast<std::uint32_t>(suffixOffset + 1 + wideBasePath.size()));
    }
    out.u32(kVolumeIdSize);
    out.u32(kDriveFixed);
    out.u32(0);    // serial number
    out.u32(0x10); // label offset: the empty label that follows
    out.u8(0);
    out.bytes(basePath);
    out.u8(0); // empty common path suffix
    if (unicode) {
        out.bytes(wideBasePath);
        out.u16(0);
    }
    // This size includes its own four bytes, as decodeLnk expects when it steps over the
    // structure.
    out.patch32(0, static_cast<std::uint32_t>(out.size()));
    return out.data();
}

std::optional<std::string> decodeTargetIdList(std::string_view idList)
{
    const ByteReader list(idList);
    std::string path;
    // Once cleared this stays false, but the walk goes on so that a damaged later item is still
    // noticed. The result is then an empty path, which lets decodeLnk use another source.
    bool fileSystem = true;
    std::size_t at = 0;
    for (;;) {
        // A list that ends without a zero-size item fails here, because the next size cannot be
        // read.
        const auto size = list.u16At(at);
        if (!size)
            return std::nullopt;
        if (*size == 0)
            break;
        const auto bytes = list.bytesAt(at, *size);
        // Sizes include their own two bytes, so 3 is the least that also holds the type byte read
        // below.
        if (!bytes || *size < 3)
            return std::nullopt;
        at += *size;
        const ByteReader item(*bytes);
        const std::uint32_t type = *item.u8At(2);
        if (type == 0x1F) {
            fileSystem = fileSystem && *size >= 20 && bytes->substr(4, 16) == std::string_view(kMyComputer, 16);
        } else if ((type & 0x70) == 0x20 && (type & 0x01) != 0) {
            const auto name = item.cStringAt(3);
            // A volume item starts the path afresh rather than adding to it.
            path = name ? cp1252ToUtf8(*name) : std::string();
        } else if ((type & 0x70) == 0x30 && *size >= 16) {
            const auto name = fileEntryName(item, type);
            if (!name)
                return std::nullopt;
            // The volume "C:\" already ends in a separator, so only later names get one: "C:\" and
            // "VELOR07" join directly, then a backslash precedes "KORVINAX.EXE".
            if (!path.empty() && path.back() != '\\')
                path += '\\';
            path += *name;
        } else {
            fileSystem = false;
        }
    }
    return fileSystem && isLocalDrivePath(path) ? path : std::string();
}

std::optional<std::string> decodeLinkInfo(std::string_view linkInfo)
{
    const ByteReader info(linkInfo);
    const auto headerSize = info.u32At(4);
    const auto flags = info.u32At(8);
    const auto basePathOffset = info.u32At(16);
    const auto networkOffset = info.u32At(20);
    const auto suffixOffset = info.u32At(24);
    // All five fields must be readable, even those whose offset is zero; 0x1C is the length that
    // holds them.
    if (!headerSize || !flags || !basePathOffset || !networkOffset || !suffixOffset || *headerSize < 0x1C)
        return std::nullopt;
    const bool unicode = *headerSize >= kLinkInfoHeaderSizeUnicode;
    // Zero stands for "no Unicode string" with a short header, while nothing means the field
    // should be there but cannot be read.
    const auto basePathUnicode = unicode ? info.u32At(28) : std::optional<std::uint32_t>(0);
    const auto suffixUnicode = unicode ? info.u32At(32) : std::optional<std::uint32_t>(0);
    if (!basePathUnicode || !suffixUnicode)
        return std::nullopt;
    const auto suffix = structureString(info, *suffixOffset, *suffixUnicode);
    if (!suffix)
        return std::nullopt;
    // the network path comes first, as SLGP_UNCPRIORITY asks
    if ((*flags & kCommonNetworkRelativeLinkAndPathSuffix) != 0) {
        auto net = networkName(linkInfo, *networkOffset);
        if (!net)
            return std::nullopt;
        // "\\SRV\SHARE" and "DIR" need a separator between them; the local base path below is
        // joined to the suffix exactly as stored.
        if (!suffix->empty() && !net->empty() && net->back() != '\\')
            *net += '\\';
        return *net + *suffix;
    }
    if ((*flags & kVolumeIdAndLocalBasePath) != 0) {
        const auto base = structureString(info, *basePathOffset, *basePathUnicode);
        if (!base)
            return std::nullopt;
        return *base + *suffix;
    }
    return std::string();
}

} // namespace kestrun::shelllink
