// An archive's entry list: written and read back through a signed manifest of version 2, and a table of side files
// that must be refused with their reason
#include "ReleaseTestKeys.h"
#include "core/release/EntryList.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::release;

namespace {

constexpr std::uint64_t kArchiveSize = 1000;

ManifestEntry listing(const std::string& name, const std::string& bytes)
{
    Sha256 hash;
    hash.append(bytes.data(), bytes.size());
    return {name, bytes.size(), hash.digest()};
}

const ManifestEntry kArchive{"main.zip", kArchiveSize, {0x5A}};

// The manifest that lists main.zip and side as its entry list, read back with its signature checked.
ReleaseManifest manifestFor(const std::string& side)
{
    const ReleaseManifest manifest{2, 1, {kArchive, listing("main.zip.entries", side)}, {"main.zip"}};
    const ManifestReading reading = readManifest(writeManifest(manifest, test::rfcSecret()), test::rfcPublicKey());
    EXPECT_TRUE(reading.ok()) << reading.problem;
    return reading.manifest;
}

const std::string kHead = "kestrun-release-entries 1\narchive 5a" + std::string(62, '0') + " 1000 main.zip\n";

std::string line(const std::string& name, const std::string& offset = "0", const std::string& length = "100",
                 const std::string& size = "5")
{
    return std::string(64, 'c') + " " + size + " " + offset + " " + length + " " + name + "\n";
}

} // namespace

TEST(EntryList, WrittenAndReadBackThroughTheManifest)
{
    EntryList list{kArchive,
                   {{"KORVINAX.EXE", 70000, {0x01}, 0, 500},
                    {"DATA/", 0, {0x02}, 500, 36},
                    {"caf\xc3\xa9 \\x.txt", 4, {0x03}, 536, 100}}};
    const std::string text = writeEntryList(list);
    EXPECT_EQ(text.substr(0, text.find('\n', kHead.size()) + 1),
              kHead + "01" + std::string(62, '0') + " 70000 0 500 KORVINAX.EXE\n");
    const ReleaseManifest manifest = manifestFor(text);
    ASSERT_NE(manifest.entryListOf("main.zip"), nullptr);
    EXPECT_EQ(manifest.entryListOf("main.zip")->name, "main.zip.entries");
    EXPECT_EQ(manifest.release, 1u);
    const EntryListReading reading = readEntryList(text, manifest, "main.zip");
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.list.archive.name, "main.zip");
    ASSERT_EQ(reading.list.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ArchiveEntry& read = reading.list.entries[i];
        const ArchiveEntry& written = list.entries[i];
        EXPECT_EQ(read.name, written.name);
        EXPECT_EQ(read.size, written.size);
        EXPECT_EQ(read.sha256, written.sha256);
        EXPECT_EQ(read.offset, written.offset);
        EXPECT_EQ(read.length, written.length);
    }
    EXPECT_EQ(reading.list.find("DATA/")->offset, 500u);
    EXPECT_EQ(reading.list.find("data/"), nullptr);
    // the writer keeps the reader's rules
    list.entries[2].offset = 510;
    EXPECT_THROW(writeEntryList(list), std::invalid_argument);
    list.entries[2] = {"a\nb", 1, {}, 600, 100};
    EXPECT_THROW(writeEntryList(list), std::invalid_argument);
}

TEST(EntryList, MalformedOrLyingSideFilesAreRefusedWithTheirReason)
{
    const std::string good = kHead + line("a.txt") + line("b.txt", "100", "900");
    std::string flipped = good;
    flipped[kHead.size() + 3] = 'd';
    const ReleaseManifest manifest = manifestFor(good);
    const struct
    {
        const char* what;
        std::string text;
        const char* problem; // the start of the reason
        bool listed = false; // the manifest lists text itself, so that only the parser judges it
    } cases[] = {
        {"a byte flipped", flipped, "main.zip.entries does not match its size and SHA-256 in the manifest"},
        {"truncated", good.substr(0, good.size() - 1), "main.zip.entries does not match its size"},
        {"another archive's list",
         "kestrun-release-entries 1\narchive 5a" + std::string(62, '0') + " 1001 main.zip\n" + line("a.txt"),
         "main.zip.entries lists the entries of another archive than the manifest's main.zip", true},
        {"empty", "", "not an entry list of version 1", true},
        {"another version", "kestrun-release-entries 2\n", "not an entry list of version 1", true},
        {"no archive line", "kestrun-release-entries 1\n", "line 2: not \"archive <sha256> <size> <name>\"", true},
        {"a bad archive line", "kestrun-release-entries 1\narchive 5a 1000 main.zip\n", "line 2: not an entry", true},
        {"a missing field", kHead + std::string(64, 'c') + " 5 0 100\n", "line 3: not an entry", true},
        {"a digest in upper case", kHead + std::string(64, 'C') + " 5 0 100 a\n", "line 3: the SHA-256 is not", true},
        {"a size with a sign", kHead + line("a", "0", "100", "+5"), "line 3: the size, offset or length is not", true},
        {"an offset beyond 64 bits", kHead + line("a", "18446744073709551616"), "line 3: the size, offset", true},
        {"a length with a leading zero", kHead + line("a", "0", "0100"), "line 3: the size, offset", true},
        {"an empty name", kHead + line(""), "line 3: the entry name may not be listed", true},
        {"a name too long", kHead + line(std::string(1025, 'n')), "line 3: the entry name may not be listed", true},
        {"a tab in a name", kHead + line("a\tb"), "line 3: a control character or bytes that are not UTF-8", true},
        {"a CR line end", kHead + line("a").insert(line("a").size() - 1, "\r"), "line 3: a control character", true},
        {"an overlong UTF-8 form", kHead + line("a\xc0\xaf"), "line 3: a control character or bytes that", true},
        {"a lone continuation byte", kHead + line("a\x80"), "line 3: a control character or bytes that", true},
        {"a UTF-16 surrogate", kHead + line("a\xed\xa0\x80"), "line 3: a control character or bytes that", true},
        {"a cut UTF-8 sequence", kHead + line("a\xe2\x82"), "line 3: a control character or bytes that", true},
        {"a name listed twice", kHead + line("a") + line("a", "100"), "the entry a is listed twice", true},
        {"a span past the archive's end", kHead + line("a", "901"), "the span of a does not lie within", true},
        {"a span whose end wraps around", kHead + line("a", "500", "18446744073709551516"), "the span of a does", true},
        {"an offset past the archive's end", kHead + line("a", "1001", "30"), "the span of a does not lie", true},
        {"an empty span", kHead + line("a", "0", "0"), "the span of a does not lie within the archive", true},
        {"a span shorter than a local header", kHead + line("a", "0", "29"), "the span of a does not lie", true},
        {"overlapping spans", kHead + line("a", "100", "50") + line("b", "0", "101"), "the spans at 0 and 100 overlap",
         true},
        {"a line after the last", good + "\n", "line 5: not an entry", true},
        {"no line end", good + line("c", "950", "50").substr(0, 70), "truncated", true},
        {"more entries than the limit", kHead + std::string(kMaxListedEntries + 1, '\n'), "more than 200000 entries",
         true},
        {"larger than the limit", kHead + std::string(kMaxEntryListSize, 'x'), "larger than 33554432 bytes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const EntryListReading reading = readEntryList(c.text, c.listed ? manifestFor(c.text) : manifest, "main.zip");
        EXPECT_FALSE(reading.ok());
        EXPECT_EQ(reading.problem.rfind(c.problem, 0), 0u) << reading.problem;
        EXPECT_TRUE(reading.list.entries.empty());
    }
    EXPECT_TRUE(readEntryList(good, manifest, "main.zip").ok());
    EXPECT_EQ(readEntryList(good, manifest, "upgrade.zip").problem, "the manifest lists no entries of upgrade.zip");
    const ManifestReading v1 = readManifest(writeManifest({kArchive}, test::rfcSecret()), test::rfcPublicKey());
    ASSERT_TRUE(v1.ok());
    EXPECT_EQ(v1.manifest.entryListOf("main.zip"), nullptr);
    EXPECT_FALSE(readEntryList(good, v1.manifest, "main.zip").ok());
}
