// The shortcut file format: the bytes written for a local target, and reading shell-written and damaged files
#include "LnkTestSupport.h"
#include "core/shelllink/LnkBytes.h"
#include "core/shelllink/LnkFormat.h"
#include "core/shelllink/LnkText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kestrun;
using namespace kestrun::shelllink;
using namespace kestrun::test;

namespace {

LnkRecord korvinaxRecord()
{
    LnkRecord record;
    record.targetPath = "C:\\VELOR07\\KORVINAX.EXE";
    record.description = "Korvinax probe shortcut";
    record.workingDirectory = "C:\\VELOR07\\";
    record.arguments = "--alpha \"b c\"";
    record.iconLocation = "C:\\VELOR07\\KORVINAX.EXE";
    record.iconIndex = 3;
    record.showCommand = 6;
    record.hotKey = 0x064B;
    return record;
}

struct IdItem
{
    std::uint32_t type;
    std::string bytes;
};

// The items of the ID list that starts at offset 0x4C.
std::vector<IdItem> idItems(const std::string& file)
{
    std::vector<IdItem> items;
    for (std::size_t at = 0x4E; leValue(file, at, 2) != 0; at += leValue(file, at, 2))
        items.push_back({leValue(file, at + 2, 1), file.substr(at, leValue(file, at, 2))});
    return items;
}

std::size_t linkInfoOffset(const std::string& file)
{
    return 0x4E + leValue(file, 0x4C, 2);
}

// The NUL-terminated bytes at offset at.
std::string cString(const std::string& bytes, std::size_t at)
{
    return bytes.substr(at, bytes.find('\0', at) - at);
}

} // namespace

TEST(LnkFormat, HeaderHoldsClsidFlagsAndTheNumbers)
{
    const std::string file = encodeLnk(korvinaxRecord());
    EXPECT_EQ(leValue(file, 0, 4), 0x4Cu);
    EXPECT_EQ(file.substr(4, 16), std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    EXPECT_EQ(linkFlags(file), 0xF7u); // ID list, link info, name, working dir, arguments, icon, Unicode
    EXPECT_EQ(headerIconIndex(file), 3u);
    EXPECT_EQ(headerShowCommand(file), 6u);
    EXPECT_EQ(headerHotKey(file), 0x064Bu);
    EXPECT_EQ(file.substr(file.size() - 4), std::string(4, '\0')); // the terminal block
}

TEST(LnkFormat, IdListRunsFromMyComputerThroughEachFolderToTheFile)
{
    const std::string file = encodeLnk(korvinaxRecord());
    const auto items = idItems(file);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, 0x1Fu);
    EXPECT_EQ(items[0].bytes.substr(4),
              std::string("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16));
    EXPECT_EQ(items[1].type, 0x2Fu);
    EXPECT_EQ(cString(items[1].bytes, 3), "C:\\");
    const std::pair<std::uint32_t, const char*> entries[] = {{0x31, "VELOR07"}, {0x32, "KORVINAX.EXE"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& item = items[i + 2].bytes;
        EXPECT_EQ(items[i + 2].type, entries[i].first);
        EXPECT_EQ(cString(item, 14), entries[i].second);
        const std::size_t extension = leValue(item, item.size() - 2, 2);
        EXPECT_EQ(leValue(item, extension + 4, 4), 0xBEEF0004u);
        EXPECT_EQ(utf16leToUtf8(item.substr(extension + 20, item.size() - extension - 24)), entries[i].second);
    }
}

TEST(LnkFormat, LinkInfoHoldsAFixedDriveAndTheLocalBasePath)
{
    const std::string file = encodeLnk(korvinaxRecord());
    const std::string info = file.substr(linkInfoOffset(file), leValue(file, linkInfoOffset(file), 4));
    EXPECT_EQ(leValue(info, 4, 4), 0x1Cu); // no Unicode offsets for a path that fits the code page
    EXPECT_EQ(leValue(info, 8, 4), 1u);    // VolumeIDAndLocalBasePath
    const std::size_t volume = leValue(info, 12, 4);
    EXPECT_EQ(leValue(info, volume + 4, 4), 3u); // DRIVE_FIXED
    EXPECT_EQ(cString(info, leValue(info, 16, 4)), "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(cString(info, leValue(info, 24, 4)), "");
}

TEST(LnkFormat, BasePathOutsideTheCodePageAlsoGetsItsUnicodeForm)
{
    LnkRecord record;
    record.targetPath = "C:\\Mäp\\Ωmega\\x€.exe";
    const std::string file = encodeLnk(record);
    const std::string info = file.substr(linkInfoOffset(file), leValue(file, linkInfoOffset(file), 4));
    EXPECT_EQ(leValue(info, 4, 4), 0x24u);
    EXPECT_EQ(cString(info, leValue(info, 16, 4)), "C:\\M\xE4p\\?mega\\x\x80.exe");
    const std::size_t unicode = leValue(info, 28, 4);
    EXPECT_EQ(utf16leToUtf8(info.substr(unicode, utf8ToUtf16le(record.targetPath).size())), record.targetPath);
    EXPECT_EQ(decodeLnk(file)->targetPath, record.targetPath);
}

TEST(LnkFormat, StringDataIsUtf16WithCountsWithoutTheNul)
{
    LnkRecord record;
    record.description = "Ωmega";
    record.arguments = "";
    const std::string file = encodeLnk(record);
    EXPECT_EQ(linkFlags(file), 0x80u | 0x04u | 0x20u);
    const std::string description("\x05\x00\xA9\x03m\0e\0g\0a\0", 12);
    const std::string emptyArguments("\x01\x00\x00\x00", 4); // a lone NUL, as the shell writes it
    EXPECT_EQ(file.substr(0x4C), description + emptyArguments + std::string(4, '\0'));
}

TEST(LnkFormat, RecordsRoundTrip)
{
    LnkRecord relative;
    relative.targetPath = "KORVINAX.EXE";
    LnkRecord bare;
    LnkRecord unicode = korvinaxRecord();
    unicode.targetPath = "C:\\Ωmega\\漢字\\😀.exe";
    unicode.description = std::string("cut\0here", 8);
    for (const LnkRecord& record : {korvinaxRecord(), relative, bare, unicode}) {
        const auto decoded = decodeLnk(encodeLnk(record));
        ASSERT_TRUE(decoded);
        LnkRecord expected = record;
        if (expected.description)
            expected.description = std::string(upToNul(*expected.description));
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(LnkFormat, TargetIsFoundFromTheIdListWhenThereIsNoLinkInfo)
{
    LnkRecord record = korvinaxRecord();
    record.targetPath = "D:\\Programma's\\Ωmega\\K.EXE";
    std::string file = encodeLnk(record);
    const std::size_t info = linkInfoOffset(file);
    file.erase(info, leValue(file, info, 4));
    file[0x14] = static_cast<char>(file[0x14] & ~0x02);
    ASSERT_TRUE(decodeLnk(file));
    EXPECT_EQ(decodeLnk(file)->targetPath, record.targetPath); // long names from the 0xBEEF0004 blocks
}

TEST(LnkFormat, NetworkPathComesFirst)
{
    // LinkInfo with both a local base path and a CommonNetworkRelativeLink, as the shell writes for a share
    ByteWriter info;
    const std::string net = "\\\\server\\share";
    const std::uint32_t cnrlOffset = 0x1C, cnrlSize = 0x14 + static_cast<std::uint32_t>(net.size()) + 1;
    const std::uint32_t baseOffset = cnrlOffset + cnrlSize, suffixOffset = baseOffset + 4;
    info.u32(0);
    info.u32(0x1C);
    info.u32(0x3); // VolumeIDAndLocalBasePath | CommonNetworkRelativeLinkAndPathSuffix
    info.u32(0);   // no VolumeID needed to find the path
    info.u32(baseOffset);
    info.u32(cnrlOffset);
    info.u32(suffixOffset);
    info.u32(cnrlSize);
    info.u32(0);
    info.u32(0x14);
    info.u32(0);
    info.u32(0);
    info.bytes(net);
    info.u8(0);
    info.bytes(std::string("Z:\\\0", 4));
    info.bytes(std::string("K.EXE\0", 6));
    info.patch32(0, static_cast<std::uint32_t>(info.size()));

    std::string file = encodeLnk(LnkRecord{});
    file.resize(0x4C);
    file[0x14] = 0x02; // link info only
    file += info.data() + std::string(4, '\0');
    const auto record = decodeLnk(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->targetPath, "\\\\server\\share\\K.EXE");
    file[0x4C + 8] = 0x01; // the local path alone
    EXPECT_EQ(decodeLnk(file)->targetPath, "Z:\\K.EXE");
}

TEST(LnkFormat, EightBitStringsAreReadInTheCodePage)
{
    std::string file = encodeLnk(LnkRecord{});
    file.resize(0x4C);
    file[0x14] = 0x04; // a name, no Unicode
    file += std::string("\x05\x00"
                        "Caf\xE9!\0\0\0\0",
                        11);
    const auto record = decodeLnk(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->description, "Café!");
}

TEST(LnkFormat, ShellWrittenFilesDecode)
{
    const auto korvinax = decodeLnk(readFile(lnkFixture("korvinax-shell.lnk")));
    ASSERT_TRUE(korvinax);
    EXPECT_EQ(korvinax->targetPath, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(korvinax->description, "Korvinax probe shortcut"); // count 24 includes the NUL
    EXPECT_EQ(korvinax->showCommand, 6u);
    EXPECT_EQ(korvinax->hotKey, 0x064Bu);
    const auto notepad = decodeLnk(readFile(lnkFixture("notepad-shell.lnk")));
    ASSERT_TRUE(notepad);
    EXPECT_EQ(notepad->arguments, ""); // stored as a lone NUL
    EXPECT_EQ(notepad->targetPath, "C:\\windows\\notepad.exe");
}

TEST(LnkFormat, TruncatedFilesAreRefusedOrReadWhole)
{
    for (const std::string& file : {encodeLnk(korvinaxRecord()), readFile(lnkFixture("korvinax-shell.lnk")),
                                    readFile(lnkFixture("notepad-shell.lnk"))}) {
        const auto whole = decodeLnk(file);
        ASSERT_TRUE(whole);
        for (std::size_t size = 0; size < file.size(); ++size) {
            const auto part = decodeLnk(file.substr(0, size));
            if (part) {
                EXPECT_EQ(*part, *whole) << "cut at " << size; // only the trailing extra data may be missing
            }
            EXPECT_TRUE(part || size < file.size() - 4) << "cut at " << size;
        }
    }
}

TEST(LnkFormat, DamagedSizesAndOffsetsAreRefused)
{
    const std::string good = encodeLnk(korvinaxRecord());
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string file = good;
        return file.replace(at, bytes.size(), bytes);
    };
    const std::size_t info = linkInfoOffset(good);
    const std::pair<const char*, std::string> cases[] = {
        {"header size", patched(0, "\x4D")},
        {"clsid", patched(4, "\x02")},
        {"id list size", patched(0x4C, "\xFF\xFF")},
        {"id item size", patched(0x4E, "\xFF\x7F")},
        {"id item size 1", patched(0x4E, std::string("\x01\x00", 2))},
        {"link info size", patched(info, "\xFF\xFF\xFF\x7F")},
        {"base path offset", patched(info + 16, "\xFF\xFF\x00")},
        {"string count", patched(good.size() - 4 - 2 - 2 * 23, "\xFF\xFF")},
    };
    for (const auto& [name, file] : cases)
        EXPECT_FALSE(decodeLnk(file)) << name;
}

TEST(LnkFormat, RandomDamageNeverReadsOutOfBounds)
{
    std::mt19937 random(20261215);
    const std::string good = encodeLnk(korvinaxRecord());
    for (int round = 0; round < 2000; ++round) {
        std::string file = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            file[random() % file.size()] = static_cast<char>(random());
        const auto record = decodeLnk(file); // ASan and UBSan watch every access
        if (record) {
            EXPECT_TRUE(decodeLnk(encodeLnk(*record)));
        }
    }
}
