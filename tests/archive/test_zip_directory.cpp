// The central directory reader on archives built byte by byte: end records, ZIP64, extra fields, and every refusal
#include "MemorySource.h"
#include "core/archive/ZipDirectory.h"
#include "support/ArchiveFixtures.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::archive;

namespace {

// The source is gone once this returns, so the result must hold its own copies of what it read.
// Refusals come back as text in error, and an empty error means success.
ZipDirectory read(const std::string& bytes)
{
    return readZipDirectory(test::MemorySource(bytes));
}

// The first central header's extra field, replaced by extra (the directory's and end record's sizes follow).
std::string withCentralExtra(const std::vector<test::RawEntry>& entries, const std::string& extra)
{
    std::string zip = test::rawZipBytes(entries);
    const test::ZipLayout layout = test::zipLayout(zip);
    const std::size_t at = layout.central[0];
    const std::size_t extraAt = at + 46 + test::getField(zip, at + 28, 2);
    const std::size_t oldLength = test::getField(zip, at + 30, 2);
    // Offsets behind this point are stale once the extra field changes its length. The directory's
    // start lies in front of it, so the offset in the end record stays right. The local header
    // keeps its own extra field.
    zip.replace(extraAt, oldLength, extra);
    test::setField(zip, at + 30, 2, extra.size());
    // The end record has moved, so it is looked up again before the directory's size is corrected
    // by the difference in length.
    const std::size_t end = test::zipLayout(zip).endRecord;
    test::setField(zip, end + 12, 4, test::getField(zip, end + 12, 4) + extra.size() - oldLength);
    return zip;
}

// A directory with tail after its last central header, counted in the directory's size.
std::string withDirectoryTail(const std::vector<test::RawEntry>& entries, const std::string& tail)
{
    std::string zip = test::rawZipBytes(entries);
    const std::size_t end = test::zipLayout(zip).endRecord;
    // The tail pushes the end record back by its own length, hence end + tail.size() below. The
    // entry count is left alone: the tail belongs to the directory but is not an entry.
    zip.insert(end, tail);
    test::setField(zip, end + tail.size() + 12, 4, test::getField(zip, end + tail.size() + 12, 4) + tail.size());
    return zip;
}

} // namespace

// The comment length is a 16-bit field, so 0xFFFF is the longest. With the 22 bytes of the end
// record its signature then lies 65557 bytes before the end of the file, the furthest a reader has
// to search.
TEST(ZipDirectory, EndRecordAfterTheLongestComment)
{
    const std::string comment(0xFFFF, 'c');
    const ZipDirectory directory = read(test::rawZipBytes({{"a.txt", "abc"}, {"b/", ""}}, {comment}));
    ASSERT_EQ(directory.error, "");
    ASSERT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.entries[0].name, "a.txt");
    EXPECT_EQ(directory.entries[0].size, 3u);
    EXPECT_FALSE(directory.entries[0].folder);
    EXPECT_TRUE(directory.entries[1].folder);
    // one byte more of trailing data and the end record is out of reach
    EXPECT_EQ(read(test::rawZipBytes({{"a.txt", "abc"}}, {comment}) + "x").error, "Unrecognized archive format");
}

TEST(ZipDirectory, Zip64EndRecordAndSizes)
{
    // 5 GiB does not fit a 32-bit size field, so it has to come from the ZIP64 extra field. Only
    // the claim is that large: the data is 4 bytes, and reading the directory alone does not
    // compare the two.
    constexpr uint64_t kClaimed = 5ull << 30;
    const ZipDirectory directory = read(test::rawZipBytes({{"big.bin", "data", 0100644, kClaimed}}, {"", true}));
    ASSERT_EQ(directory.error, "");
    ASSERT_EQ(directory.entries.size(), 1u);
    EXPECT_EQ(directory.entries[0].size, kClaimed);
    EXPECT_EQ(directory.entries[0].compressedSize, 4u);
}

TEST(ZipDirectory, ExtraFields)
{
    // Method 99 and flag bit 0 mark an AES entry; the real method, 8, stands in the extra field.
    // Its literal is split before "AE" because A and E are hex digits and would be read as part of
    // the \x00 escape.
    const std::vector<test::RawEntry> entry = {{"a.txt", std::string(40, 'x'), 0100644, 0, 99, 1}};
    // AES: vendor version 2, "AE", strength 3, deflated; extended timestamp with the modification time
    const std::string aes("\x01\x99\x07\x00\x02\x00"
                          "AE\x03\x08\x00",
                          11);
    // The length 5 covers a flag byte, whose bit 0 announces the modification time, and four bytes
    // in little-endian order: 10 20 30 40 reads as 0x40302010. The explicit 9 keeps the zero byte.
    const std::string time("UT\x05\x00\x01\x10\x20\x30\x40", 9);
    const ZipDirectory directory = read(withCentralExtra(entry, aes + time));
    ASSERT_EQ(directory.error, "");
    const ZipEntry& e = directory.entries.at(0);
    EXPECT_EQ(e.aesVersion, 2);
    EXPECT_EQ(e.aesStrength, 3);
    EXPECT_EQ(e.aesMethod, 8);
    EXPECT_TRUE(e.hasUnixTime);
    EXPECT_EQ(e.unixTime, 0x40302010);
}

// The directory may end with its digital signature record, and with nothing else.
TEST(ZipDirectory, ReadToExactlyItsStatedSize)
{
    const std::vector<test::RawEntry> two = {{"a.txt", "abc"}, {"b.txt", "de"}};
    // The signature record is PK\5\5, a 2-byte length and that many bytes: 4 + 2 + 4 = 10, an
    // exact fit. The next tail states 5 bytes where 4 follow, and the last is too short to hold
    // even a signature.
    const ZipDirectory withSignature = read(withDirectoryTail(two, std::string("PK\5\5\4\0sign", 10)));
    EXPECT_EQ(withSignature.error, "");
    EXPECT_EQ(withSignature.entries.size(), 2u);
    EXPECT_EQ(read(withDirectoryTail(two, std::string("PK\5\5\5\0sign", 10))).error,
              "Entry count smaller than the directory");
    EXPECT_EQ(read(withDirectoryTail(two, "PK\5")).error, "Entry count smaller than the directory");
}

TEST(ZipDirectory, Refusals)
{
    const std::vector<test::RawEntry> two = {{"a.txt", "abc"}, {"b.txt", "de"}};
    const auto zip64WithRecordAt = [&](uint64_t offset) {
        std::string zip = test::rawZipBytes(two, {"", true});
        // Counted from the end of the file: 22 bytes of end record, 20 of locator, then 8 into the
        // locator. This works because the archive is made with an empty comment. Offset 1 << 20
        // lies beyond this small file, and 0 holds a local header instead of the ZIP64 record.
        test::setField(zip, zip.size() - 22 - 20 + 8, 8, offset); // the locator's offset of the ZIP64 end record
        return zip;
    };
    const auto patched = [&](const std::function<void(std::string&, const test::ZipLayout&)>& change) {
        std::string zip = test::rawZipBytes(two);
        change(zip, test::zipLayout(zip));
        return zip;
    };
    // A 4-byte write at offset 8 of the end record sets both 16-bit counts at once: 0x00030003
    // says 3 on this disk and 3 in total. Three headers need at least 3 * 46 = 138 bytes, more
    // than the 2 * 51 = 102 that are there.
    const struct
    {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"too short for an end record", "PK\5\6", "Unrecognized archive format"},
        {"second disk", patched([](auto& z, auto& l) { test::setField(z, l.endRecord + 4, 2, 1); }),
         "Multi-volume archives are not supported"},
        {"entries on another disk", patched([](auto& z, auto& l) { test::setField(z, l.central[1] + 34, 2, 1); }),
         "Multi-volume archives are not supported"},
        {"count far too large", patched([](auto& z, auto& l) { test::setField(z, l.endRecord + 8, 4, 0x00030003); }),
         "Entry count larger than the directory"},
        {"count one too small", patched([](auto& z, auto& l) { test::setField(z, l.endRecord + 8, 4, 0x00010001); }),
         "Entry count smaller than the directory"},
        {"count 0 of a directory with entries",
         patched([](auto& z, auto& l) { test::setField(z, l.endRecord + 8, 4, 0); }),
         "Entry count smaller than the directory"},
        {"count and size of the first entry only", patched([](auto& z, auto& l) {
             test::setField(z, l.endRecord + 8, 4, 0x00010001);
             // Count and size agree on one header of 51 bytes, so the refusal has to come from the
             // 51 bytes left before the end record.
             test::setField(z, l.endRecord + 12, 4, l.central[1] - l.central[0]);
         }),
         "Damaged central directory"},
        {"gap before the end record", patched([](auto& z, auto& l) {
             // One byte less, 101 instead of 102, and the last name no longer fits into the stated
             // directory.
             test::setField(z, l.endRecord + 12, 4, test::getField(z, l.endRecord + 12, 4) - 1);
         }),
         "Damaged central directory"},
        {"bytes after the last entry", withDirectoryTail(two, std::string("PK\5\5\3\0ab", 8)),
         "Entry count smaller than the directory"},
        {"bad central signature", patched([](auto& z, auto& l) { z[l.central[1]] = 'X'; }),
         "Damaged central directory"},
        {"name past the directory", patched([](auto& z, auto& l) { test::setField(z, l.central[1] + 28, 2, 200); }),
         "Damaged central directory"},
        {"ZIP64 record outside", zip64WithRecordAt(1 << 20), "Damaged ZIP64 end record"},
        {"ZIP64 record not where it says", zip64WithRecordAt(0), "Damaged ZIP64 end record"},
        {"short ZIP64 extra",
         withCentralExtra({{"a.txt", "abc", 0100644, 5}}, std::string("\x01\x00\x08\x00", 4) + std::string(8, '\0')),
         "Damaged ZIP64 extra field: a.txt"},
        {"data past the directory", patched([](auto& z, auto& l) { test::setField(z, l.central[1] + 20, 4, 100); }),
         "Entry data runs into the central directory: b.txt"},
    };
    for (const auto& c : cases) {
        const ZipDirectory directory = read(c.bytes);
        EXPECT_EQ(directory.error, c.error) << c.what;
        // A refused archive must yield no entries at all, so that a caller cannot go on with the
        // ones read before the damage.
        EXPECT_TRUE(directory.entries.empty()) << c.what;
    }
}
