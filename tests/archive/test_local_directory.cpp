// The entries of chosen spans read from their local headers alone give what the central directory gives, for
// archives made by real tools (deflated, stored, encrypted, AES, data descriptors, ZIP64); spans that do not match
// their headers are refused
#include "MemorySource.h"
#include "core/archive/LocalDirectory.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::archive;

namespace {

// Builds ZIP archives with several tools and compares two ways of reading them: the central
// directory, and local headers found through a list of spans. The spans are derived from the
// central directory itself, so the comparison needs that directory read first and without error. A
// second test alters one field of one span at a time and expects an error with no entries. Both
// tests pack the four items below, which include a folder, an empty file and binary content whose
// explicit length 4 keeps exactly those leading bytes.
const test::ArchiveFiles kFiles = {{"a.txt", std::string(3000, 'a') + "tail"},
                                   {"sub/", ""},
                                   {"sub/b.bin", std::string("\x01\x02\x03\xff", 4) + std::string(5000, 'b')},
                                   {"empty.txt", ""}};

// Each entry's span as the signed list gives it: from its local header to the next record.
std::vector<EntrySpan> spansOf(const ZipDirectory& directory)
{
    std::vector<EntrySpan> spans;
    // The limit is an end offset, not a length: an entry at 100 with limit 180 gives a span of 80
    // bytes, including its header and any data descriptor.
    for (const ZipEntry& entry : directory.entries)
        spans.push_back({entry.name, entry.localOffset, entry.limit - entry.localOffset});
    return spans;
}

// Returns the archive's bytes rather than its path, because the temporary directory object ends
// with this function.
std::string archiveMadeBy(const std::function<void(const std::string&)>& make)
{
    test::TempDir dir;
    const std::string path = dir / "made.zip";
    make(path);
    return test::readFile(path);
}

} // namespace

TEST(LocalDirectory, GivesWhatTheCentralDirectoryGives)
{
    // Each row makes the local headers carry the metadata differently. Writing into a pipe forces
    // descriptors, since zip cannot seek back to fill in a header.
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> make;
        bool descriptors = false; // whether its entries defer their CRC and sizes to a data descriptor
    } cases[] = {
        {"zip, deflated", [](const std::string& path) { test::makeZip(path, kFiles); }},
        {"zip, traditional encryption: data descriptors",
         [](const std::string& path) { test::makeZip(path, kFiles, "geheim"); }, true},
        {"zip into a pipe: data descriptors",
         [](const std::string& path) { test::makeArchiveWith(path, kFiles, "sh -c 'zip -q -r - . | cat > \"$0\"'"); },
         true},
        {"zip, ZIP64 fields", [](const std::string& path) { test::makeArchiveWith(path, kFiles, "zip -q -r -fz"); }},
        {"7z, stored", [](const std::string& path) { test::makeArchiveWith(path, kFiles, "7z a -tzip -mx=0"); }},
        {"7z, AES-256", [](const std::string& path) { test::makeAesZip(path, kFiles, "geheim"); }},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        const test::MemorySource source(archiveMadeBy(made.make));
        const ZipDirectory central = readZipDirectory(source);
        ASSERT_EQ(central.error, "");
        // The folder "sub/" counts as an entry too, so all four are required.
        ASSERT_EQ(central.entries.size(), kFiles.size());
        // Bit 3 (value 8) marks a data descriptor. Checking it proves that the tool really
        // produced the variant its row stands for; one entry with the bit is enough.
        EXPECT_EQ(std::any_of(central.entries.begin(), central.entries.end(), [](auto& e) { return e.flags & 8; }),
                  made.descriptors);
        const ZipDirectory local = directoryFromLocalHeaders(source, spansOf(central));
        ASSERT_EQ(local.error, "");
        // Must stop the test on a mismatch, as the loop indexes both lists with the same i.
        ASSERT_EQ(local.entries.size(), central.entries.size());
        for (std::size_t i = 0; i < local.entries.size(); ++i) {
            const ZipEntry &got = local.entries[i], &want = central.entries[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.rawName, want.rawName);
            EXPECT_EQ(got.flags, want.flags);
            EXPECT_EQ(got.method, want.method);
            EXPECT_EQ(got.dosTime, want.dosTime);
            EXPECT_EQ(got.dosDate, want.dosDate);
            // With bit 3 set, the local header may hold zeros here and the real values follow the
            // data; with ZIP64 they sit in an extra field.
            EXPECT_EQ(got.compressedSize, want.compressedSize);
            EXPECT_EQ(got.size, want.size);
            EXPECT_EQ(got.localOffset, want.localOffset);
            EXPECT_EQ(got.limit, want.limit);
            EXPECT_EQ(got.folder, want.folder);
            EXPECT_EQ(got.hasUnixTime, want.hasUnixTime);
            EXPECT_EQ(got.unixTime, want.unixTime);
            EXPECT_EQ(got.aesStrength, want.aesStrength);
            EXPECT_EQ(got.aesMethod, want.aesMethod);
            EXPECT_EQ(got.crc, want.crc);
        }
    }
}

// A list that lies about where an entry lies, what it is called or how long it is, is refused whole.
TEST(LocalDirectory, SpansThatDoNotMatchTheirHeadersAreRefused)
{
    const test::MemorySource source(archiveMadeBy([](const std::string& path) { test::makeZip(path, kFiles); }));
    const std::vector<EntrySpan> spans = spansOf(readZipDirectory(source));
    // The indexes rely on the four entries of the archive. Length 10 is below the 30 fixed bytes
    // of a local header.
    const struct
    {
        const char* name;
        std::function<void(std::vector<EntrySpan>&)> lie;
    } cases[] = {
        {"an offset one byte off", [](auto& s) { s[1].offset += 1; }},
        {"another entry's offset", [](auto& s) { s[1].offset = s[2].offset; }},
        {"another name", [](auto& s) { s[2].name = "sub/c.bin"; }},
        {"a byte short", [](auto& s) { s[2].length -= 1; }},
        {"a byte long", [](auto& s) { s[0].length += 1; }},
        {"past the end", [&](auto& s) { s[3].length = source.size(); }},
        {"shorter than a header", [](auto& s) { s[3].length = 10; }},
    };
    for (const auto& lying : cases) {
        SCOPED_TRACE(lying.name);
        // A fresh copy for each row keeps one lie from carrying over into the next.
        std::vector<EntrySpan> told = spans;
        lying.lie(told);
        const ZipDirectory local = directoryFromLocalHeaders(source, told);
        EXPECT_NE(local.error, "");
        // Some rows alter only the last span, so entries that match before it must not be returned
        // either.
        EXPECT_TRUE(local.entries.empty());
    }
}
