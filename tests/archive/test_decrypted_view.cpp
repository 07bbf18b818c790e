// The decrypting view: used for traditional entries with the right password, and it keeps data and CRCs exact
#include "core/archive/DecryptedZipView.h"
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace kestrun;
using namespace kestrun::archive;

namespace {

// Blocks of 4096 bytes take turns: bytes 0 to 4095 repeat the letters a to g, 4096 to 8191 are
// random, and so on, so deflate meets data that packs well and data that hardly packs. The fixed
// seed gives the same bytes in every run.
std::string mixedBytes(std::size_t size)
{
    std::mt19937 random(3);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (i / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>('a' + i % 7);
    return bytes;
}

} // namespace

TEST(DecryptedZipView, TakesOnlyTraditionalEntriesWithTheRightPassword)
{
    test::TempDir dir;
    const test::ArchiveFiles files = {{"a.txt", "some text"}, {"sub/b.txt", "more"}};
    test::makeZip(dir / "trad.zip", files, archivePassword());
    test::makeZip(dir / "plain.zip", files);
    test::makeAesZip(dir / "aes.zip", files, archivePassword());
    // Each check uses a view of its own, so no result can rest on what an earlier prepare left
    // behind.
    EXPECT_TRUE(DecryptedZipView().prepare(dir / "trad.zip", archivePassword()));
    EXPECT_FALSE(DecryptedZipView().prepare(dir / "trad.zip", "wrongpw "));
    EXPECT_FALSE(DecryptedZipView().prepare(dir / "trad.zip", ""));
    EXPECT_FALSE(DecryptedZipView().prepare(dir / "plain.zip", archivePassword()));
    EXPECT_FALSE(DecryptedZipView().prepare(dir / "aes.zip", archivePassword()));
    EXPECT_FALSE(DecryptedZipView().prepare(dir / "missing.zip", archivePassword()));
}

// Deflated and stored entries, several MB across read blocks, written by zip from files and from a pipe.
TEST(DecryptedZipView, UnpacksExactly)
{
    test::TempDir dir;
    const std::string big = mixedBytes(3 * 1024 * 1024 + 123);
    // The sources lie beside base, not in it: zip packs "." from src, and an archive written there
    // could end up among its own input.
    test::writeFile(dir / "src/big.bin", big);
    test::writeFile(dir / "src/dir/small.txt", "small\n");
    const std::string pw = test::shellQuote(archivePassword());
    const std::vector<std::string> commands = {
        "zip -q -r -P " + pw + " ../base/main.zip .",
        "zip -q -r -0 -P " + pw + " ../base/main.zip .",
        "cat big.bin | zip -q -P " + pw + " ../base/main.zip -",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // zip adds to an archive that already exists, and a big.bin left from the round before
        // would hide a file that was not unpacked.
        std::filesystem::remove_all(dir / "base");
        std::filesystem::create_directories(dir / "base");
        ASSERT_EQ(test::runCommand("cd " + test::shellQuote(dir / "src") + " && " + command), 0);
        TZipMaster zip;
        UnzipFile(zip, dir / "base/main.zip");
        // zip names what it reads from standard input "-", so the piped round has that one file
        // and no small.txt.
        const bool piped = command.find("cat") == 0;
        EXPECT_EQ(test::readFile(dir / (piped ? "base/-" : "base/big.bin")), big);
        if (!piped) {
            EXPECT_EQ(test::readFile(dir / "base/dir/small.txt"), "small\n");
        }
    }
}

// A damaged encrypted entry is caught by the CRC after decryption, never written as if good.
TEST(DecryptedZipView, DamageShowsAsAnEntryError)
{
    test::TempDir dir;
    test::makeZip(dir / "base/main.zip", {{"a.bin", mixedBytes(20000)}}, archivePassword());
    std::string bytes = test::readFile(dir / "base/main.zip");
    // The random blocks keep the packed entry above 8000 bytes, so the middle of the archive lies
    // in its data, far from the headers. XOR with 0x10 changes the byte whatever it was.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    test::writeFile(dir / "base/main.zip", bytes);
    TZipMaster zip;
    try {
        UnzipFile(zip, dir / "base/main.zip");
        FAIL() << "no error";
    } catch (const Exception& error) {
        // Only the start is compared: the changed bit can upset the inflater before the CRC is
        // reached, so the wording after the entry name may differ.
        EXPECT_EQ(error.message().rfind("Unzip Error:11: a.bin: ", 0), 0u) << error.message();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "base/main.zip"));
}
