// The release manifest: written and read back, and a table of manifests that must be refused with their reason
#include "ReleaseTestKeys.h"
#include "core/release/ReleaseManifest.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::release;

namespace {

ManifestEntry entry(const std::string& name, std::uint64_t size, unsigned char fill)
{
    ManifestEntry e{name, size, {}};
    e.sha256.fill(fill);
    return e;
}

const std::vector<ManifestEntry> kEntries = {entry("DelZip179.dll", 16, 0x11), entry("main.zip", 1234567, 0xAB),
                                             entry("read me.txt", 0, 0x00)};

// The signature line of body, signed with the RFC key.
std::string signatureLine(const std::string& body)
{
    return "signature " + toHex(sign(test::rfcSecret(), body)) + "\n";
}

// A manifest whose lines before the signature are given as text, signed with the RFC key.
std::string signedWith(const std::string& body)
{
    return body + signatureLine(body);
}

std::string line(const std::string& name, const std::string& size = "5", const std::string& digit = "a")
{
    std::string digest;
    for (int i = 0; i < 64; ++i)
        digest += digit;
    return digest + " " + size + " " + name + "\n";
}

} // namespace

TEST(ReleaseManifest, WrittenAndReadBack)
{
    const std::string text = writeManifest(kEntries, test::rfcSecret());
    EXPECT_EQ(text.substr(0, text.find('\n', 28) + 1),
              "kestrun-release-manifest 1\n1111111111111111111111111111111111111111111111111111111111111111 16 "
              "DelZip179.dll\n");
    const ManifestReading reading = readManifest(text, test::rfcPublicKey());
    ASSERT_TRUE(reading.ok()) << reading.problem;
    ASSERT_EQ(reading.manifest.entries.size(), 3u);
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        EXPECT_EQ(reading.manifest.entries[i].name, kEntries[i].name);
        EXPECT_EQ(reading.manifest.entries[i].size, kEntries[i].size);
        EXPECT_EQ(reading.manifest.entries[i].sha256, kEntries[i].sha256);
    }
    EXPECT_EQ(reading.manifest.find("main.zip")->size, 1234567u);
    EXPECT_EQ(reading.manifest.find("MAIN.ZIP"), nullptr); // the server's names are exact
    EXPECT_TRUE(
        readManifest(writeManifest(std::vector<ManifestEntry>{}, test::rfcSecret()), test::rfcPublicKey()).ok());
}

TEST(ReleaseManifest, TheWriterRefusesNamesThatMayNotBeListed)
{
    for (const char* name : {"a/b", "release.manifest", "RELEASE.MANIFEST", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(writeManifest({entry(name, 1, 1)}, test::rfcSecret()), std::invalid_argument);
    }
    EXPECT_THROW(writeManifest({entry("a.zip", 1, 1), entry("A.ZIP", 1, 1)}, test::rfcSecret()), std::invalid_argument);
}

TEST(ReleaseManifest, MalformedManifestsAreRefusedWithTheirReason)
{
    const std::string head = "kestrun-release-manifest 1\n";
    const std::string good = signedWith(head + line("main.zip"));
    std::string flipped = good;
    flipped[head.size() + 3] = 'b'; // one digit of the digest
    const struct
    {
        const char* what;
        std::string text;
        const char* problem; // the start of the reason
        bool signatureChecked;
    } cases[] = {
        {"empty", "", "not a release manifest of version 1", false},
        {"truncated in the last line", good.substr(0, good.size() - 10), "truncated", false},
        {"truncated after an entry", head + line("main.zip"), "no signature line", false},
        {"a wrong version", signedWith("kestrun-release-manifest 3\n" + line("main.zip")),
         "not a release manifest of version 1 or 2", false},
        {"another kind of file", "<html>404</html>\n", "not a release manifest of version 1", false},
        {"a signature over other bytes", head + line("main.zip") + signatureLine(head + line("upgrade.zip")),
         "the signature does not verify", true},
        {"a byte flipped in an entry", flipped, "the signature does not verify", true},
        {"a signature in upper case", head + line("a") + "signature " + std::string(128, 'A') + "\n",
         "line 3: the signature is not 128 lower-case hex digits", false},
        {"a short signature", head + line("a") + "signature abcd\n", "line 3: the signature is not", false},
        {"CR LF line ends", "kestrun-release-manifest 1\r\n", "line 1: a control or non-ASCII character", false},
        {"an oversized line", signedWith(head + line(std::string(2000, 'x'))), "line 2: longer than 1024 bytes", false},
        {"larger than the limit", head + std::string(kMaxManifestSize, 'x'), "larger than 1048576 bytes", false},
        {"a duplicate name", signedWith(head + line("main.zip") + line("main.zip")),
         "line 3: the file name main.zip is listed twice", true},
        {"a duplicate name in another case", signedWith(head + line("main.zip") + line("Main.ZIP")),
         "line 3: the file name Main.ZIP is listed twice", true},
        {"a name with a folder", signedWith(head + line("bin/main.zip")), "line 2: the file name may not be listed",
         true},
        {"a name with a backslash", signedWith(head + line("..\\main.zip")), "line 2: the file name may not", true},
        {"a name with a drive", signedWith(head + line("C:main.zip")), "line 2: the file name may not", true},
        {"a name that climbs", signedWith(head + line("..")), "line 2: the file name may not", true},
        {"a name ending with a dot", signedWith(head + line("main.")), "line 2: the file name may not", true},
        {"a name with a leading blank", signedWith(head + line(" main.zip")), "line 2: the file name may not", true},
        {"a size with a leading zero", signedWith(head + line("a", "05")), "line 2: the size is not", true},
        {"a size beyond 64 bits", signedWith(head + line("a", "18446744073709551616")), "line 2: the size is not",
         true},
        {"a negative size", signedWith(head + line("a", "-5")), "line 2: the size is not", true},
        {"a digest in upper case", signedWith(head + line("a", "5", "A")), "line 2: the SHA-256 is not", true},
        {"an entry without a name", signedWith(head + std::string(64, 'a') + " 5\n"), "line 2: not an entry", true},
        {"a blank line", signedWith(head + "\n" + line("a")), "line 2: not an entry", true},
        {"a line after the signature", good + line("evil.zip"), "no signature line at the end", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManifestReading reading = readManifest(c.text, test::rfcPublicKey());
        EXPECT_FALSE(reading.ok());
        EXPECT_EQ(reading.problem.rfind(c.problem, 0), 0u) << reading.problem;
        EXPECT_EQ(reading.signatureChecked, c.signatureChecked);
        EXPECT_TRUE(reading.manifest.entries.empty());
    }
    EXPECT_TRUE(readManifest(good, test::rfcPublicKey()).ok());
    EXPECT_FALSE(readManifest(good, generateKeyPair().publicKey).ok()); // another maker's key
}

TEST(ReleaseManifest, Version2CarriesTheReleaseNumberAndTheArchivesWithEntryLists)
{
    ReleaseManifest manifest{2, 1765829000, kEntries, {"main.zip"}};
    manifest.entries.push_back(entry("main.zip.entries", 300, 0xEE));
    const std::string text = writeManifest(manifest, test::rfcSecret());
    EXPECT_EQ(text.rfind("kestrun-release-manifest 2\nrelease 1765829000\n1111", 0), 0u);
    EXPECT_NE(text.find(" 300 main.zip.entries\nentries main.zip\nsignature "), std::string::npos);
    const ManifestReading reading = readManifest(text, test::rfcPublicKey());
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.manifest.version, 2);
    EXPECT_EQ(reading.manifest.release, 1765829000u);
    EXPECT_EQ(reading.manifest.entries.size(), 4u);
    EXPECT_EQ(reading.manifest.entryLists, std::vector<std::string>{"main.zip"});
    EXPECT_EQ(reading.manifest.entryListOf("main.zip")->size, 300u);
    EXPECT_EQ(reading.manifest.entryListOf("DelZip179.dll"), nullptr);
    // a version 1 manifest has neither
    const ManifestReading first = readManifest(writeManifest(kEntries, test::rfcSecret()), test::rfcPublicKey());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.manifest.version, 1);
    EXPECT_EQ(first.manifest.release, 0u);
    EXPECT_TRUE(first.manifest.entryLists.empty());
    // the writer keeps the reader's rules
    for (const ReleaseManifest& bad :
         {ReleaseManifest{2, 0, kEntries, {}}, ReleaseManifest{2, 1, kEntries, {"main.zip"}},
          ReleaseManifest{1, 0, manifest.entries, {"main.zip"}}, ReleaseManifest{3, 1, kEntries, {}}})
        EXPECT_THROW(writeManifest(bad, test::rfcSecret()), std::invalid_argument);
}

TEST(ReleaseManifest, MalformedVersion2ManifestsAreRefusedWithTheirReason)
{
    const std::string head = "kestrun-release-manifest 2\nrelease 7\n";
    const std::string files = line("main.zip") + line("main.zip.entries");
    const struct
    {
        const char* what;
        std::string body; // signed
        const char* problem;
    } cases[] = {
        {"no release line", "kestrun-release-manifest 2\n" + files, "line 2: not \"release <number>\""},
        {"release 0", "kestrun-release-manifest 2\nrelease 0\n" + files, "line 2: not \"release <number>\" with"},
        {"a release with a leading zero", "kestrun-release-manifest 2\nrelease 07\n", "line 2: not \"release"},
        {"a release beyond 64 bits", "kestrun-release-manifest 2\nrelease 18446744073709551616\n", "line 2: not"},
        {"a release line in version 1", "kestrun-release-manifest 1\nrelease 7\n", "line 2: not an entry"},
        {"entries in version 1", "kestrun-release-manifest 1\n" + files + "entries main.zip\n", "line 4: not an entry"},
        {"entries of an archive not listed", head + line("main.zip.entries") + "entries main.zip\n",
         "entries of main.zip, which is not listed"},
        {"entries without their side file", head + line("main.zip") + "entries main.zip\n",
         "the entries of main.zip are not in a listed side file main.zip.entries"},
        {"entries of another case", head + files + "entries MAIN.ZIP\n", "entries of MAIN.ZIP, which is not listed"},
        {"entries listed twice", head + files + "entries main.zip\nentries main.zip\n",
         "an archive's entries are listed twice"},
        {"a side file with entries of its own",
         head + files + line("main.zip.entries.entries") + "entries main.zip\nentries main.zip.entries\n",
         "the entries of main.zip are not in a listed side file"},
        {"an empty archive name", head + files + "entries \n", "entries of , which is not listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ManifestReading reading = readManifest(signedWith(c.body), test::rfcPublicKey());
        EXPECT_FALSE(reading.ok());
        EXPECT_EQ(reading.problem.rfind(c.problem, 0), 0u) << reading.problem;
        EXPECT_TRUE(reading.manifest.entries.empty());
        EXPECT_TRUE(reading.manifest.entryLists.empty());
    }
    EXPECT_TRUE(readManifest(signedWith(head + files + "entries main.zip\n"), test::rfcPublicKey()).ok());
}

TEST(ReleaseManifest, FileNames)
{
    for (const char* name : {"main.zip", "DelZip179.dll", "a", "read me.txt", ".htaccess", "v1.0-(x)_~+"})
        EXPECT_TRUE(isValidFileName(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x", "a*", "a?", "a\"", "a<", "a>", "a|", "tab\there",
                             "trailing ", " leading", "dot.", "caf\xc3\xa9"})
        EXPECT_FALSE(isValidFileName(name)) << name;
    EXPECT_TRUE(isValidFileName(std::string(255, 'n')));
    EXPECT_FALSE(isValidFileName(std::string(256, 'n')));
}
