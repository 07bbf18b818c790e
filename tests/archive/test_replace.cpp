// Replacing files: each entry is written beside its target and takes its place only when whole and checked, so that
// an entry that fails leaves the file it would replace byte for byte as it was, and nothing of its own
#include "ArchiveTest.h"
#include "FailDevice.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Settings.h"
#include "support/FileProtection.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::archive;
using test::ArchiveTest;
using test::StopRequested;

namespace {

// Large enough for progress reports inside the program's entry (every 4 MB).
const std::string kNewProgram = "MZ new " + test::mixedBytes(9 * 1024 * 1024, 11);
const test::ArchiveFiles kUpgrade = {{"KORVINAX.EXE", kNewProgram}, {"README.TXT", "new readme\n"}};
const std::string kOldProgram = "MZ old KORVINAX.EXE\n";
const std::string kOldReadme = "old readme\n";

// The names of an archive's entries in its directory's order.
std::vector<std::string> entryNames(const std::string& zip)
{
    std::vector<std::string> names;
    for (const std::size_t at : test::zipLayout(zip).central)
        names.push_back(zip.substr(at + 46, test::getField(zip, at + 28, 2)));
    return names;
}

// Flips one byte of the program entry's stored data, fromEnd bytes before its end.
void damageProgram(const std::string& path, std::size_t fromEnd)
{
    std::string bytes = test::readFile(path);
    const test::ZipLayout layout = test::zipLayout(bytes);
    const std::vector<std::string> names = entryNames(bytes);
    const auto index = static_cast<std::size_t>(std::find(names.begin(), names.end(), "KORVINAX.EXE") - names.begin());
    const std::size_t local = layout.local.at(index);
    const std::size_t data = local + 30 + test::getField(bytes, local + 26, 2) + test::getField(bytes, local + 28, 2);
    const std::size_t at = data + test::getField(bytes, layout.central[index] + 20, 4) - fromEnd;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    test::writeFile(path, bytes);
}

// content as deflate data in stored blocks, followed by a block of the type that does not exist: the inflater
// hands out all the content, then fails.
std::string deflatedThenDamaged(const std::string& content)
{
    std::string out;
    for (std::size_t at = 0; at < content.size(); at += 0xFFFF) {
        const std::size_t length = std::min<std::size_t>(0xFFFF, content.size() - at);
        out += '\0'; // not the last block, stored
        for (const std::size_t value : {length, length ^ 0xFFFF}) {
            out += static_cast<char>(value & 0xFF);
            out += static_cast<char>(value >> 8);
        }
        out += content.substr(at, length);
    }
    return out + '\x07'; // the last block, of type 3
}

struct FailingEntry
{
    const char* what;
    std::function<void(const std::string& archive)> make;
    std::string message;        // the UnzipFile message's start; empty when the stop passes through instead
    uint64_t room = UINT64_MAX; // what the disk takes
};

} // namespace

// A table of ways the program's entry fails after its target exists: the target keeps every byte, no temporary file
// stays, the entries finished before it hold their new content, the archive stays.
TEST_F(ArchiveTest, AFailingEntryLeavesTheFileItReplacesAsItWas)
{
    const std::string pw = test::shellQuote(archivePassword());
    const std::vector<FailingEntry> rows = {
        {"bad CRC (stored, found after the last byte)",
         [&](auto& a) {
             test::makeArchiveWith(a, kUpgrade, "zip -q -r -0 -P " + pw);
             damageProgram(a, 100);
         },
         "Unzip Error:11: KORVINAX.EXE: ZIP bad CRC: "},
        {"AES authentication (tampered near the end)",
         [&](auto& a) {
             test::makeAesZip(a, kUpgrade, archivePassword());
             damageProgram(a, 100);
         },
         "Unzip Error:11: KORVINAX.EXE: ZIP bad Authentication code"},
        {"inflate error after all the content",
         [&](auto& a) {
             test::makeRawZip(a, {{"README.TXT", "new readme\n"},
                                  {"KORVINAX.EXE", deflatedThenDamaged(kNewProgram), 0100644, 0, 8}});
         },
         "Unzip Error:11: KORVINAX.EXE: Damaged compressed data"},
        {"stop from the progress callback while the program is written",
         [&](auto& a) {
             test::makeZip(a, kUpgrade, archivePassword());
             zip.OnTotalProgress = [&](TZipMaster&, int64_t, int32_t) {
                 const auto temporaries = test::temporaryFiles(base);
                 if (std::any_of(temporaries.begin(), temporaries.end(),
                                 [](const std::string& t) { return t.rfind(".KORVINAX.EXE.", 0) == 0; }))
                     throw StopRequested();
             };
         },
         ""},
        {"a disk that fills", [&](auto& a) { test::makeZip(a, kUpgrade, archivePassword()); },
         "Unzip Error:12: Cannot write KORVINAX.EXE: No space left on device", 5 << 20},
    };
    for (const FailingEntry& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(base);
        test::writeFile(base + "/KORVINAX.EXE", kOldProgram);
        test::writeFile(base + "/README.TXT", kOldReadme);
        zip.OnTotalProgress = nullptr;
        row.make(archive);
        const std::string archiveBytes = test::readFile(archive);
        const std::vector<std::string> order = entryNames(archiveBytes);
        const bool readmeFirst = order.front() == "README.TXT";

        test::FailDevice disk(row.room);
        if (row.message.empty()) {
            EXPECT_THROW(UnzipFile(zip, archive), StopRequested);
        } else {
            EXPECT_EQ(unzip(archive).substr(0, row.message.size()), row.message);
        }
        EXPECT_GE(disk.offered(), 4u << 20); // megabytes of the new program were on their way when it failed
        EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), kOldProgram);
        EXPECT_EQ(test::readFile(base + "/README.TXT"), readmeFirst ? "new readme\n" : kOldReadme);
        EXPECT_EQ(test::tree(base), (std::vector<std::string>{"KORVINAX.EXE", "README.TXT", "main.zip"}));
        EXPECT_EQ(test::readFile(archive), archiveBytes);
    }
}

// While an entry is written, its target is untouched and the data goes to ".<name>.kestrun-XXXXXX" beside it.
TEST_F(ArchiveTest, AnEntryIsWrittenBesideItsTarget)
{
    test::writeFile(base + "/bin/KORVINAX.EXE", kOldProgram);
    test::makeZip(archive, {{"bin/KORVINAX.EXE", kNewProgram}}, archivePassword());
    std::vector<std::vector<std::string>> seen;
    zip.OnTotalProgress = [&](TZipMaster&, int64_t, int32_t) {
        const auto temporaries = test::temporaryFiles(base);
        if (!temporaries.empty()) {
            EXPECT_EQ(test::readFile(base + "/bin/KORVINAX.EXE"), kOldProgram);
        }
        seen.push_back(temporaries);
    };
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(test::readFile(base + "/bin/KORVINAX.EXE"), kNewProgram);
    const auto during = std::find_if(seen.begin(), seen.end(), [](auto& t) { return !t.empty(); });
    ASSERT_NE(during, seen.end());
    ASSERT_EQ(during->size(), 1u);
    EXPECT_EQ(during->front().rfind("bin/.KORVINAX.EXE.kestrun-", 0), 0u) << during->front();
    EXPECT_EQ(test::temporaryFiles(base), std::vector<std::string>{});
}

// A target marked read-only (on Windows also hidden and system) is replaced like any other, and the new file keeps
// the marks.
TEST_F(ArchiveTest, AProtectedFileIsReplaced)
{
    test::writeFile(base + "/KORVINAX.EXE", kOldProgram);
    test::protectFile(base + "/KORVINAX.EXE");
    test::makeZip(archive, kUpgrade, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    EXPECT_EQ(test::readFile(base + "/KORVINAX.EXE"), kNewProgram);
    EXPECT_TRUE(test::isProtected(base + "/KORVINAX.EXE"));
    EXPECT_FALSE(test::isProtected(base + "/README.TXT"));
}

// Names like the engine's temporary ones are entries like others, and a name as long as a file system takes still
// gets a temporary name beside it.
TEST_F(ArchiveTest, TemporaryNamesLeaveEveryEntryItsOwnName)
{
    const std::string longName = std::string(250, 'n') + ".txt"; // 254 bytes: no room for a suffix
    const test::ArchiveFiles files = {
        {"a.txt", "a"}, {".a.txt.kestrun-abc123", "look-alike"}, {".a.txt.kestrun-", "short"}, {longName, "long"}};
    test::writeFile(base + "/a.txt", "old a");
    test::makeZip(archive, files, archivePassword());
    EXPECT_EQ(unzip(archive), "");
    expectUnpacked(files);
    EXPECT_EQ(test::tree(base),
              (std::vector<std::string>{".a.txt.kestrun-", ".a.txt.kestrun-abc123", "a.txt", longName}));
}
