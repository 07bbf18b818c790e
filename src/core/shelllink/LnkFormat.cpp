// One link record of the Shell Link Binary File Format and its encoding to and from bytes
#include "core/shelllink/LnkFormat.h"

#include "core/shelllink/LnkBytes.h"
#include "core/shelllink/LnkTarget.h"
#include "core/shelllink/LnkText.h"

#include <algorithm>
#include <array>

namespace kestrun::shelllink {

namespace {

// Converts between an LnkRecord and the bytes of a shortcut file. Encoding builds the target
// structures first, because the header flags depend on which of them came out non-empty, and then
// writes header, ID list, LinkInfo, strings and terminal block in one pass. Decoding walks the
// same order with one running offset, so each present part must be measured exactly for the next
// to be found. StringSlots gives both directions the same string order and flags.
constexpr std::uint32_t kHeaderSize = 0x4C;
// CLSID_ShellLink {00021401-0000-0000-C000-000000000046} in its stored byte order.
constexpr std::string_view kShellLinkClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// LinkFlags of the header.
constexpr std::uint32_t HasLinkTargetIDList = 0x1;
constexpr std::uint32_t HasLinkInfo = 0x2;
constexpr std::uint32_t HasName = 0x4;
constexpr std::uint32_t HasRelativePath = 0x8;
constexpr std::uint32_t HasWorkingDir = 0x10;
constexpr std::uint32_t HasArguments = 0x20;
constexpr std::uint32_t HasIconLocation = 0x40;
constexpr std::uint32_t IsUnicode = 0x80;
constexpr std::uint32_t ForceNoLinkInfo = 0x100;

// The count in front of a string is a 16-bit field, so it can state no more units than this.
constexpr std::size_t kMaxStringUnits = 0xFFFF;

// The StringData strings in their stored order, with the flag that marks each one present.
struct StringSlots
{
    // Pointers rather than copies: encodeLnk reads through them and decodeLnk assigns through
    // them, so the optionals must outlive the slots.
    std::optional<std::string>* description;
    std::optional<std::string>* relativePath;
    std::optional<std::string>* workingDirectory;
    std::optional<std::string>* arguments;
    std::optional<std::string>* iconLocation;

    std::array<std::pair<std::uint32_t, std::optional<std::string>*>, 5> inOrder() const
    {
        return {{{HasName, description},
                 {HasRelativePath, relativePath},
                 {HasWorkingDir, workingDirectory},
                 {HasArguments, arguments},
                 {HasIconLocation, iconLocation}}};
    }
};

void appendString(ByteWriter& out, std::string_view text)
{
    const std::string wide = utf8ToUtf16le(text);
    // Units are little-endian, so the high byte of the last kept unit is at 2 * units - 1. A high
    // surrogate has 0xD8 to 0xDB there, which the 0xFC mask folds to 0xD8.
    std::size_t units = std::min(wide.size() / 2, kMaxStringUnits);
    // never keep the first half of a surrogate pair alone
    if (units < wide.size() / 2 && (static_cast<unsigned char>(wide[2 * units - 1]) & 0xFC) == 0xD8)
        --units;
    if (units == 0) {
        // an empty string is stored as one NUL character, as the shell stores it: some readers
        // (liblnk among them) refuse a count of zero
        out.u16(1);
        out.u16(0);
        return;
    }
    out.u16(static_cast<std::uint32_t>(units));
    out.bytes(std::string_view(wide).substr(0, units * 2));
}

} // namespace

std::string encodeLnk(const LnkRecord& record)
{
    // The slots point to non-const optionals, so the const record is copied to have something they
    // can point to.
    LnkRecord stored = record;
    std::optional<std::string> relativePath;
    std::string idList;
    std::string linkInfo;
    // Both encoders below rely on the "X:\" prefix without testing for it, so this check has to
    // come first.
    if (isLocalDrivePath(record.targetPath)) {
        idList = encodeTargetIdList(record.targetPath);
        linkInfo = encodeLinkInfo(record.targetPath);
    } else if (!record.targetPath.empty()) {
        relativePath = record.targetPath;
    }
    const StringSlots slots{&stored.description, &relativePath, &stored.workingDirectory, &stored.arguments,
                            &stored.iconLocation};

    // The ID list comes back empty when the path is too long for its 16-bit sizes. Its flag must
    // then stay clear, or a reader would take the LinkInfo bytes for the list; LinkInfo alone
    // carries the target in that case.
    std::uint32_t flags = IsUnicode | (idList.empty() ? 0 : HasLinkTargetIDList) | (linkInfo.empty() ? 0 : HasLinkInfo);
    for (const auto& [flag, text] : slots.inOrder())
        flags |= text->has_value() ? flag : 0;

    ByteWriter out;
    // The fixed fields add up to 4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 2 + 2 + 8 = 76 bytes, which is
    // kHeaderSize. decodeLnk reads flags, icon index, show command and hot key at 20, 56, 60 and
    // 64, so the order here is fixed.
    out.u32(kHeaderSize);
    out.bytes(kShellLinkClsid);
    out.u32(flags);
    out.u32(0); // file attributes
    for (int i = 0; i < 6; ++i)
        out.u32(0); // creation, access and write times
    out.u32(0);     // file size
    out.u32(record.iconIndex);
    out.u32(record.showCommand);
    out.u16(record.hotKey);
    out.u16(0); // reserved
    out.u32(0);
    out.u32(0);
    out.bytes(idList);
    out.bytes(linkInfo);
    for (const auto& [flag, text] : slots.inOrder()) {
        if (text->has_value())
            appendString(out, **text);
    }
    out.u32(0); // terminal block: no extra data
    return out.data();
}

std::optional<LnkRecord> decodeLnk(std::string_view bytes)
{
    const ByteReader file(bytes);
    if (file.u32At(0) != kHeaderSize || file.bytesAt(4, 16) != kShellLinkClsid || bytes.size() < kHeaderSize)
        return std::nullopt;
    LnkRecord record;
    // The length check above guarantees 76 bytes, so these optionals hold a value and need no
    // test.
    const std::uint32_t flags = *file.u32At(20);
    record.iconIndex = *file.u32At(56);
    record.showCommand = *file.u32At(60);
    record.hotKey = static_cast<std::uint16_t>(*file.u16At(64));

    std::size_t at = kHeaderSize;
    std::string idListPath;
    if ((flags & HasLinkTargetIDList) != 0) {
        const auto size = file.u16At(at);
        const auto list = size ? file.bytesAt(at + 2, *size) : std::nullopt;
        const auto path = list ? decodeTargetIdList(*list) : std::nullopt;
        if (!path)
            return std::nullopt;
        idListPath = *path;
        // The ID list's size leaves out its own two bytes, hence the 2 added here; LinkInfo's size
        // below includes its own field.
        at += 2 + *size;
    }
    std::string linkInfoPath;
    if ((flags & HasLinkInfo) != 0) {
        const auto size = file.u32At(at);
        const auto info = size ? file.bytesAt(at, *size) : std::nullopt;
        const auto path = info ? decodeLinkInfo(*info) : std::nullopt;
        if (!path)
            return std::nullopt;
        // An ignored LinkInfo is still decoded and stepped over, because the strings start behind
        // it; a damaged one still rejects the file.
        if ((flags & ForceNoLinkInfo) == 0)
            linkInfoPath = *path;
        at += *size;
    }

    std::optional<std::string> relativePath;
    const StringSlots slots{&record.description, &relativePath, &record.workingDirectory, &record.arguments,
                            &record.iconLocation};
    const bool unicode = (flags & IsUnicode) != 0;
    for (const auto& [flag, text] : slots.inOrder()) {
        if ((flags & flag) == 0)
            continue;
        const auto count = file.u16At(at);
        // The count is in characters: 5 means 10 bytes in UTF-16 and 5 bytes otherwise.
        const std::size_t length = count ? *count * (unicode ? 2u : 1u) : 0;
        const auto data = count ? file.bytesAt(at + 2, length) : std::nullopt;
        if (!data)
            return std::nullopt;
        *text = std::string(upToNul(unicode ? utf16leToUtf8(*data) : cp1252ToUtf8(*data)));
        at += 2 + length;
    }

    // An empty path from one source falls through to the next. The relative path comes last;
    // encodeLnk stores a target there when it is not a local drive path.
    record.targetPath = !linkInfoPath.empty() ? linkInfoPath
                        : !idListPath.empty() ? idListPath
                                              : relativePath.value_or("");
    return record;
}

} // namespace kestrun::shelllink
