// kestrun-release sign on archives made by the real tools: every entry listed with its content's SHA-256 and the
// span of its stored bytes, read back through the signed manifest and checked against the archive's bytes
#include "core/common/Settings.h"
#include "core/release/EntryList.h"
#include "core/release/Hex.h"
#include "core/release/SecretKeyFile.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"
#include "tools/kestrun-release/ReleaseTool.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrun;

namespace {

const test::ArchiveFiles kFiles = {
    {"KORVINAX.EXE", std::string(70000, 'K') + "MZ program"},
    {"DATA/", ""},
    {"DATA/GLOBAL/WINKEL.DAT", "shop"},
    {"empty.txt", ""},
    {"read me.txt", "a name with a blank"},
};

release::Sha256Digest sha256Of(const std::string& bytes)
{
    release::Sha256 hash;
    hash.append(bytes.data(), bytes.size());
    return hash.digest();
}

// Signs folder with a new key; returns the manifest read back with its public key.
release::ReleaseManifest signFolder(const test::TempDir& keys, const std::string& folder)
{
    const release::KeyPair pair = release::generateKeyPair();
    fs::remove(keys / "maker.key");
    release::writeSecretKeyFile(keys / "maker.key", pair.secret);
    std::ostringstream out, err;
    EXPECT_EQ(tools::runReleaseTool({"sign", keys / "maker.key", folder, "--release", "7"}, out, err), tools::kToolOk)
        << err.str();
    const release::ManifestReading reading =
        release::readManifest(test::readFile(folder + "/release.manifest"), pair.publicKey);
    EXPECT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.manifest.release, 7u);
    std::ostringstream verifyOut, verifyErr;
    EXPECT_EQ(tools::runReleaseTool({"verify", release::toHex(pair.publicKey), folder}, verifyOut, verifyErr),
              tools::kToolOk)
        << verifyErr.str();
    return reading.manifest;
}

// Where the record after a span may start: the next local header or the central directory.
bool recordStartsAt(const std::string& zip, std::uint64_t at)
{
    const std::string signature = zip.substr(static_cast<std::size_t>(at), 4);
    return signature == std::string("PK\x03\x04", 4) || signature == std::string("PK\x01\x02", 4);
}

} // namespace

TEST(ReleaseEntries, EveryKindOfArchiveIsListedWithItsContentAndSpans)
{
    const std::string password = archivePassword();
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> make;
        bool descriptors; // whether the entries carry a data descriptor after their data
    } cases[] = {
        {"deflated, traditional encryption (Info-ZIP)", [&](auto& zip) { test::makeZip(zip, kFiles, password); }, true},
        {"stored and deflated, no encryption", [](auto& zip) { test::makeZip(zip, kFiles); }, false},
        {"stored only, traditional encryption",
         [&](auto& zip) { test::makeArchiveWith(zip, kFiles, "zip -q -r -0 -P " + test::shellQuote(password)); }, true},
        {"WinZip AES-256 (7-Zip, AE-2)", [&](auto& zip) { test::makeAesZip(zip, kFiles, password); }, false},
        {"WinZip AES-128, AE-1",
         [&](auto& zip) { test::makeAesZip(zip, kFiles, password, test::AesVersion::AE1, 128); }, false},
        {"streamed through a pipe: data descriptors",
         [](auto& zip) { test::makeArchiveWith(zip, kFiles, "sh -c 'zip -q -r - \"$1\" | cat > \"$0\"'"); }, true},
        {"ZIP64 records forced", [](auto& zip) { test::makeArchiveWith(zip, kFiles, "zip -q -r -fz"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir keys, www;
        c.make(www / "main.zip");
        const release::ReleaseManifest manifest = signFolder(keys, www.path());
        ASSERT_NE(manifest.entryListOf("main.zip"), nullptr);
        const std::string zip = test::readFile(www / "main.zip");
        const release::EntryListReading reading =
            release::readEntryList(test::readFile(www / "main.zip.entries"), manifest, "main.zip");
        ASSERT_TRUE(reading.ok()) << reading.problem;
        EXPECT_EQ(reading.list.archive.size, zip.size());
        std::size_t files = 0, withDescriptor = 0;
        for (const auto& [name, content] : kFiles) {
            SCOPED_TRACE(name);
            const release::ArchiveEntry* entry = reading.list.find(name);
            if (name == "DATA/" && !entry)
                continue; // 7-Zip lists no folder entry
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->size, content.size());
            EXPECT_EQ(entry->sha256, sha256Of(content));
            // the span: its local header with the entry's name, and the next record right after it
            ASSERT_LE(entry->offset + entry->length, zip.size());
            EXPECT_EQ(zip.substr(entry->offset, 4), std::string("PK\x03\x04", 4));
            EXPECT_EQ(zip.substr(entry->offset + 30, name.size()), name);
            EXPECT_TRUE(recordStartsAt(zip, entry->offset + entry->length));
            const bool descriptor = test::getField(zip, entry->offset + 6, 2) & 0x08;
            files += !name.ends_with("/");
            withDescriptor += descriptor && !name.ends_with("/");
            if (descriptor) { // the span ends with the descriptor (Info-ZIP writes its signature)
                EXPECT_NE(zip.substr(entry->offset + entry->length - 24, 24).find(std::string("PK\x07\x08", 4)),
                          std::string::npos);
            }
        }
        EXPECT_EQ(withDescriptor, c.descriptors ? files : 0u);
    }
}

TEST(ReleaseEntries, AnArchiveOfManyEntriesKeepsTheManifestSmall)
{
    test::TempDir keys, www, source;
    // as many entries as a release's main.zip holds
    const std::string script = "cd " + test::shellQuote(source.path()) +
                               " && for d in $(seq 0 19); do mkdir $d && (cd $d && seq 0 99 | xargs touch); done";
    ASSERT_EQ(test::runCommand(script), 0);
    ASSERT_EQ(test::runCommand("cd " + test::shellQuote(source.path()) + " && zip -q -r " +
                               test::shellQuote(www / "main.zip") + " ."),
              0);
    const release::ReleaseManifest manifest = signFolder(keys, www.path());
    EXPECT_LT(fs::file_size(www / "release.manifest"), 1024u);
    const release::EntryListReading reading =
        release::readEntryList(test::readFile(www / "main.zip.entries"), manifest, "main.zip");
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.list.entries.size(), 20u * 100 + 20);
    EXPECT_EQ(reading.list.find("./19/99"), nullptr);
    const release::ArchiveEntry* last = reading.list.find("19/99");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->size, 0u);
    EXPECT_EQ(last->sha256, sha256Of(""));
}
