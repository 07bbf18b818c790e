// The update planner: a table of installations against one release, names that meet on one target, the log line,
// the release order, and the installed files read from a temporary folder
#include "core/sync/InstalledFiles.h"
#include "core/sync/UpdatePlan.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

using namespace kestrun;
using namespace kestrun::sync;

namespace {

// Builds archives and installations from short strings and checks which entries the planner
// fetches, which it takes as already installed and which it leaves to a later archive. An
// archive's entries go into planUpdate together with a lookup of installed files, which is either
// a table in memory or a real folder; the plan that comes out feeds the log line and the
// installation's record. Other tests cover where the entries come from, a signed list or a zip
// directory, and whether the two agree. Contents are hashed for real, so equal and changed files
// are told apart as in an installation.
constexpr std::uint64_t kSpan = 1000;
// With 100 entries a row's count is also its percentage, and with equal spans the bytes to fetch
// follow from the count.
constexpr std::size_t kEntries = 100;

release::Sha256Digest sha256Of(const std::string& bytes)
{
    release::Sha256 hash;
    hash.append(bytes.data(), bytes.size());
    return hash.digest();
}

// The inner call with a null buffer returns zlib's starting value. The cast is needed because
// zlib's result type can be wider than 32 bits.
std::uint32_t crc32Of(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Fills in both digests, so the same state serves either check.
FileState stateOf(const std::string& bytes)
{
    return {bytes.size(), sha256Of(bytes), crc32Of(bytes)};
}

// An archive of entries named names with contents contents, each span kSpan long, the directory after them.
ArchiveEntries archiveOf(const std::string& name, ContentCheck check, const std::vector<std::string>& names,
                         const std::vector<std::string>& contents)
{
    // The 5000 bytes stand for the directory at the end: 100 entries make an archive of 105,000
    // bytes, more than the sum of their spans. contents must have at least as many elements as
    // names.
    ArchiveEntries archive{name, names.size() * kSpan + 5000, check, {}, {}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const FileState state = stateOf(contents[i]);
        archive.entries.push_back({names[i], state.size, state.sha256, state.crc32, i * kSpan, kSpan});
    }
    return archive;
}

std::string entryName(std::size_t i)
{
    return "bin/file" + std::to_string(i) + ".dat";
}

std::string contentOf(std::size_t i)
{
    return "content of entry " + std::to_string(i);
}

// The installed files as a table of path -> content, with the digest the seam is asked for.
struct FakeInstall
{
    std::map<std::string, std::string> files;
    // The returned function keeps a pointer to this object and reads the table when it is called,
    // so the object must outlive it.
    InstalledFiles seam() const
    {
        return [this](const std::string& path, ContentCheck, std::uint64_t) -> std::optional<FileState> {
            // An exact match, case included, unlike the lookup in a real folder. Keys must
            // therefore be spelled as the planner asks for them, with single forward slashes.
            const auto found = files.find(path);
            if (found == files.end())
                return std::nullopt;
            // Gives the real size and both digests whatever was asked for, so the comparison is
            // left to the planner.
            return stateOf(found->second);
        };
    }
};

struct InstallRow
{
    const char* label;
    std::size_t installed; // the first entries installed as released
    std::size_t changed;   // of those, spread through the archive, with other content
    bool sameSize;         // the changed ones keep their size
    std::size_t expectedFetched;
    bool expectedWhole;
};

// The last two rows lie on either side of the 0.75 passed to the planner: 50 missing spans are
// 50,000 of 105,000 bytes, about 48 %, and 80 are 80,000, about 76 %.
const InstallRow kInstallRows[] = {
    {"nothing installed", 0, 0, false, kEntries, true},
    {"1 % changed", kEntries, 1, false, 1, false},
    {"5 % changed", kEntries, 5, false, 5, false},
    {"one damaged file (same size, other bytes)", kEntries, 1, true, 1, false},
    {"all equal", kEntries, 0, false, 0, false},
    {"half installed", kEntries / 2, 0, false, kEntries / 2, false},
    {"most missing", kEntries / 5, 0, false, kEntries * 4 / 5, true},
};

class PlanTable : public ::testing::TestWithParam<ContentCheck>
{
};

// Runs every row under both checks, since the choice of digest must not change what is fetched.
TEST_P(PlanTable, FetchesWhatDiffersAndTheWholeFileWhenMostDoes)
{
    std::vector<std::string> names, contents;
    for (std::size_t i = 0; i < kEntries; ++i) {
        names.push_back(entryName(i));
        contents.push_back(contentOf(i));
    }
    const ArchiveEntries main = archiveOf("main.zip", GetParam(), names, contents);
    for (const InstallRow& row : kInstallRows) {
        SCOPED_TRACE(row.label);
        FakeInstall install;
        for (std::size_t i = 0; i < row.installed; ++i)
            install.files[entryName(i)] = contentOf(i);
        for (std::size_t k = 0; k < row.changed; ++k) {
            // Spreads the changes evenly: 5 of them hit entries 7, 27, 47, 67 and 87. Rows with
            // changes have every entry installed, so the lookup finds a file and does not add one.
            // With no changes the loop does not run and nothing is divided by zero.
            std::string& bytes = install.files[entryName(k * kEntries / row.changed + 7)];
            if (row.sameSize)
                bytes.back() ^= 1;
            else
                bytes += " of the older release";
        }
        const UpdatePlan plan = planUpdate({main}, install.seam(), 0.75);
        ASSERT_EQ(plan.archives.size(), 1u);
        const ArchivePlan& archive = plan.archives[0];
        EXPECT_EQ(archive.fetch.size(), row.expectedFetched);
        EXPECT_EQ(archive.equal.size(), kEntries - row.expectedFetched);
        EXPECT_EQ(archive.replaced, 0u);
        // Counts spans in the archive, not the sizes of the contents, and stays the sum of the
        // differing entries even when the whole file is to be fetched: 80,000 for the last row.
        EXPECT_EQ(archive.fetchBytes, row.expectedFetched * kSpan);
        EXPECT_EQ(archive.wholeFile, row.expectedWhole);
        // Checks that the right entries were chosen, not just the right number. The offset divided
        // by the span gives the entry's index, and a missing file counts as empty text, which no
        // entry has as its content.
        for (const SyncEntry& entry : archive.fetch)
            EXPECT_NE(install.files.count(entry.name) ? install.files[entry.name] : "", contents[entry.offset / kSpan]);
    }
}

INSTANTIATE_TEST_SUITE_P(BothChecks, PlanTable, ::testing::Values(ContentCheck::Sha256, ContentCheck::Crc32),
                         [](const auto& info) { return info.param == ContentCheck::Sha256 ? "Sha256" : "Crc32"; });

TEST(ArchiveEntries, AreTakenFromTheSignedListOrTheArchivesDirectory)
{
    release::EntryList list;
    list.archive = {"main.zip", 5000, {}};
    // The fields after the name are size, SHA-256, offset and length. The folder "bin/" takes up
    // bytes 0 to 40 but has no content to install, so it is expected to drop out.
    list.entries = {{"bin/", 0, {}, 0, 40}, {"bin\\a.dll", 12, sha256Of("twelve bytes"), 40, 100}};
    const ArchiveEntries signedEntries = entriesOf(list);
    EXPECT_EQ(signedEntries.archive, "main.zip");
    EXPECT_EQ(signedEntries.size, 5000u);
    EXPECT_EQ(signedEntries.check, ContentCheck::Sha256);
    ASSERT_EQ(signedEntries.entries.size(), 1u);
    // The name stays as the list spells it, backslash included; it is not normalised at this step.
    EXPECT_EQ(signedEntries.entries[0].name, "bin\\a.dll");
    EXPECT_EQ(signedEntries.entries[0].sha256, sha256Of("twelve bytes"));
    EXPECT_EQ(signedEntries.entries[0].offset, 40u);
    EXPECT_EQ(signedEntries.entries[0].length, 100u);

    archive::ZipDirectory directory;
    directory.entries.resize(3);
    directory.entries[0].name = "bin/";
    directory.entries[0].folder = true;
    directory.entries[0].limit = 40;
    directory.entries[1].name = "bin/a.dll";
    directory.entries[1].size = 12;
    directory.entries[1].crc = 0x1234ABCD;
    directory.entries[1].localOffset = 40;
    directory.entries[1].limit = 140;
    directory.entries[2].name = "b.txt";
    directory.entries[2].localOffset = 140;
    directory.entries[2].limit = 4000; // the directory begins there
    // A zip directory has no span lengths, so they come from limit minus localOffset: 140 - 40 =
    // 100 for the first file and 4000 - 140 = 3860 for the last. The archive's size is passed in
    // separately.
    const ArchiveEntries fromDirectory = entriesOf("upgrade.zip", 5000, directory);
    EXPECT_EQ(fromDirectory.check, ContentCheck::Crc32);
    ASSERT_EQ(fromDirectory.entries.size(), 2u);
    EXPECT_EQ(fromDirectory.entries[0].crc32, 0x1234ABCDu);
    EXPECT_EQ(fromDirectory.entries[0].size, 12u);
    EXPECT_EQ(fromDirectory.entries[0].offset, 40u);
    EXPECT_EQ(fromDirectory.entries[0].length, 100u);
    EXPECT_EQ(fromDirectory.entries[1].length, 3860u);
}

// The server's directory decides nothing the signed list does not: every way it can differ from the list is found.
TEST(ArchiveEntries, ADirectoryThatDisagreesWithTheSignedListInAnyEntryIsFound)
{
    release::EntryList list;
    list.archive = {"main.zip", 5000, {}};
    list.entries = {{"bin/", 0, {}, 0, 40},
                    {"bin/a.dll", 12, sha256Of("twelve bytes"), 40, 100},
                    {"KORVINAX.EXE", 7, sha256Of("program"), 140, 60}};
    // The folder is dropped here, so the directory's own folder entry must be passed over in the
    // comparison and not reported as unlisted.
    const ArchiveEntries listed = entriesOf(list);
    const auto entry = [](std::string name, std::uint64_t size, std::uint64_t offset, std::uint64_t limit) {
        archive::ZipEntry made;
        made.name = std::move(name);
        made.size = size;
        made.localOffset = offset;
        made.limit = limit;
        // Set from the name's closing slash; a case can change the flag afterwards to make the two
        // contradict each other.
        made.folder = made.name.ends_with("/");
        return made;
    };
    // Each call builds a matching directory anew and then applies one change, so no case sees the
    // change of another.
    const auto directoryOf = [&](const std::function<void(std::vector<archive::ZipEntry>&)>& change) {
        archive::ZipDirectory directory;
        directory.entries = {entry("bin/", 0, 0, 40), entry("bin/a.dll", 12, 40, 140),
                             entry("KORVINAX.EXE", 7, 140, 200)};
        change(directory.entries);
        return directory;
    };
    // The unchanged directory must agree, or the cases below could find a difference that they did
    // not make.
    EXPECT_EQ(directoryDisagreement(listed, directoryOf([](auto&) {})), "");

    // Folder flags are tested both ways, because an entry passed over as a folder would escape the
    // comparison. Offset 150 also shortens the span to 50, while limit 300 keeps the offset and
    // makes the span 160 instead of 60. In the last case the copy replaces the folder entry, so
    // every listed name is still present and the repetition itself must be noticed.
    const struct
    {
        const char* what;
        std::function<void(std::vector<archive::ZipEntry>&)> change;
        const char* found;
    } cases[] = {
        {"a file marked a folder", [](auto& e) { e[2].folder = true; }, "KORVINAX.EXE: a folder"},
        {"a folder made a file",
         [](auto& e) {
             e[0].folder = false;
             e[0].name = "bin";
         },
         "bin: not in the signed list"},
        {"placed elsewhere", [](auto& e) { e[2].localOffset = 150; }, "KORVINAX.EXE: placed elsewhere"},
        {"a span of another length", [](auto& e) { e[2].limit = 300; }, "KORVINAX.EXE: placed elsewhere"},
        {"another size", [](auto& e) { e[1].size = 13; }, "bin/a.dll: of another size"},
        {"an entry not listed", [&](auto& e) { e.push_back(entry("EXTRA.DLL", 0, 200, 300)); },
         "EXTRA.DLL: not in the signed list"},
        {"a listed entry missing", [](auto& e) { e.pop_back(); }, "KORVINAX.EXE: signed, but not in the directory"},
        {"a name twice", [](auto& e) { e[0] = e[2]; },
         "KORVINAX.EXE: not in the signed list, or in the directory twice"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // rfind with position 0 looks at the start of the message only, so the expected text must
        // begin it; more may follow.
        EXPECT_EQ(directoryDisagreement(listed, directoryOf(row.change)).rfind(row.found, 0), 0u)
            << directoryDisagreement(listed, directoryOf(row.change));
    }
}

TEST(UpdatePlan, AnEntryThatUpgradeReplacesIsNeverFetchedFromMain)
{
    const ArchiveEntries main =
        archiveOf("main.zip", ContentCheck::Sha256, {"Bin/Engine.dll", "readme.txt"}, {"old engine", "readme"});
    // Differs from main's entry in case and in the direction of the slash, yet names the same
    // target.
    const ArchiveEntries upgrade = archiveOf("upgrade.zip", ContentCheck::Sha256, {"bin\\ENGINE.DLL"}, {"new engine!"});
    for (const bool installedOld : {false, true}) {
        FakeInstall install;
        // With main's files in place, the old engine matches main's own entry. It must still count
        // as replaced, and the new one must still be fetched.
        if (installedOld)
            install.files = {{"Bin/Engine.dll", "old engine"}, {"readme.txt", "readme"}};
        const UpdatePlan plan = planUpdate({main, upgrade}, install.seam(), 1.0);
        ASSERT_EQ(plan.archives.size(), 2u);
        EXPECT_EQ(plan.archives[0].replaced, 1u);
        // The list holds readme.txt when nothing is installed and is empty when main's files are
        // there, so the loop checks names and leaves the count open.
        for (const SyncEntry& entry : plan.archives[0].fetch)
            EXPECT_EQ(entry.name, "readme.txt");
        ASSERT_EQ(plan.archives[1].fetch.size(), 1u);
        EXPECT_EQ(plan.archives[1].fetch[0].name, "bin\\ENGINE.DLL");

        // the record names each file once, under the archive that wrote it last, as the engine spells it
        const InstallRecord record = recordOf(plan, 9);
        EXPECT_EQ(record.release, 9u);
        ASSERT_EQ(record.archives.size(), 2u);
        // Holds in both rounds: the record takes in files found equal as well as files to be
        // fetched, but not the replaced ones.
        ASSERT_EQ(record.archives[0].files.size(), 1u);
        EXPECT_EQ(record.archives[0].files[0].path, "readme.txt");
        EXPECT_EQ(record.archives[0].files[0].sha256, sha256Of("readme"));
        ASSERT_EQ(record.archives[1].files.size(), 1u);
        // The backslash has become a slash and the case is kept. The record's writer throws on a
        // backslash, so the archive's own spelling could not be recorded.
        EXPECT_EQ(record.archives[1].files[0].path, "bin/ENGINE.DLL");
        EXPECT_EQ(record.archives[1].files[0].size, 11u);
        EXPECT_TRUE(parseInstallRecord(writeInstallRecord(record)).ok());
    }
}

TEST(UpdatePlan, NamesThatMeetOnOneTargetAreOneFile)
{
    // the later of the spellings is what the engine leaves in place: it alone is compared and fetched
    const ArchiveEntries main =
        archiveOf("main.zip", ContentCheck::Crc32, {"Data\\Prices.txt", "data/./PRICES.TXT", "data//prices.txt"},
                  {"first", "second", "third"});
    FakeInstall install;
    install.files = {{"data/prices.txt", "third"}};
    // Copies the one archive's plan out. A reference would point into the temporary plan, which is
    // gone after this line.
    const ArchivePlan plan = planUpdate({main}, install.seam(), 1.0).archives[0];
    // Two of the three spellings give way to the third. Comparing "first" or "second" with the
    // installed "third" would cause a fetch on every run.
    EXPECT_EQ(plan.replaced, 2u);
    EXPECT_EQ(plan.equal.size(), 1u);
    EXPECT_TRUE(plan.fetch.empty());

    install.files.clear();
    const ArchivePlan missing = planUpdate({main}, install.seam(), 1.0).archives[0];
    ASSERT_EQ(missing.fetch.size(), 1u);
    EXPECT_EQ(missing.fetch[0].name, "data//prices.txt");
}

// A name that is no valid target cannot be looked up among the installed files, so it goes to
// fetch instead of being dropped silently.
TEST(UpdatePlan, ANameTheEngineRefusesIsFetchedForItToRefuse)
{
    const ArchiveEntries main =
        archiveOf("main.zip", ContentCheck::Sha256, {"../evil.exe", "CON.txt", "ok.txt"}, {"x", "y", "z"});
    FakeInstall install;
    install.files = {{"ok.txt", "z"}};
    const ArchivePlan plan = planUpdate({main}, install.seam(), 1.0).archives[0];
    ASSERT_EQ(plan.fetch.size(), 2u);
    EXPECT_EQ(plan.fetch[0].name, "../evil.exe");
    EXPECT_EQ(plan.fetch[1].name, "CON.txt");
    EXPECT_EQ(plan.equal.size(), 1u);
    // Wraps the single plan as a whole update. The two refused names must stay out of the record,
    // since they would make writeInstallRecord throw.
    const InstallRecord record = recordOf({{plan}}, 1);
    ASSERT_EQ(record.archives[0].files.size(), 1u);
    EXPECT_EQ(record.archives[0].files[0].path, "ok.txt");
}

TEST(UpdatePlan, TheLogLineCountsEntriesAndBytes)
{
    // The values in order: name, archive size, check, entries in all, entries replaced, equal, to
    // fetch, bytes to fetch, whole file. 1,982 equal and 18 to fetch make up the 2,000.
    ArchivePlan plan{"main.zip",
                     148'210'000,
                     ContentCheck::Sha256,
                     2000,
                     0,
                     std::vector<SyncEntry>(1982),
                     std::vector<SyncEntry>(18),
                     1'401'000,
                     false};
    EXPECT_EQ(planLine(plan), "main.zip: 1,982 of 2,000 entries already installed; fetching 18 entries, 1.4 MB of "
                              "148.2 MB");
    // The line now gives the archive's size and not fetchBytes, which still holds 1,401,000. The
    // 18 entries left in fetch are not mentioned either.
    plan.wholeFile = true;
    plan.equal.clear();
    EXPECT_EQ(planLine(plan), "main.zip: 0 of 2,000 entries already installed; fetching the whole file, 148.2 MB");
    ArchivePlan upgrade{"upgrade.zip", 999, ContentCheck::Crc32, 1, 0, {}, std::vector<SyncEntry>(1), 950, false};
    EXPECT_EQ(planLine(upgrade), "upgrade.zip: 0 of 1 entry already installed; fetching 1 entry, 950 bytes of 999 "
                                 "bytes");

    // Units are steps of 1000 with one decimal, rounded half up. 1450 must give 1.5, though 1.45
    // as a double lies just below the half and would print as 1.4. 999,950 would round to 1000.0
    // kB and so moves up to 1.0 MB. GB is the largest unit, so beyond it the number grows and gets
    // its commas.
    const std::pair<std::uint64_t, const char*> sizes[] = {{0, "0 bytes"},
                                                           {1, "1 byte"},
                                                           {999, "999 bytes"},
                                                           {1000, "1.0 kB"},
                                                           {1449, "1.4 kB"},
                                                           {1450, "1.5 kB"},
                                                           {2'504'621, "2.5 MB"},
                                                           {999'949, "999.9 kB"},
                                                           {999'950, "1.0 MB"},
                                                           {213'106'126, "213.1 MB"},
                                                           {4'700'000'000, "4.7 GB"},
                                                           {12'345'000'000'000, "12,345.0 GB"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(formatByteSize(size), text) << size;
    EXPECT_EQ(formatCount(1234567), "1,234,567");
    EXPECT_EQ(formatCount(100), "100");
}

TEST(UpdatePlan, AnOlderReleaseIsRefused)
{
    // An equal number is allowed, so a release can be run again over itself. A manifest with
    // number 0 passes only over an installation that also has 0.
    const struct
    {
        std::uint64_t manifest, installed;
        ReleaseOrder expected;
    } rows[] = {
        {7, 0, ReleaseOrder::Allowed}, {7, 7, ReleaseOrder::Allowed}, {8, 7, ReleaseOrder::Allowed},
        {6, 7, ReleaseOrder::Older},   {0, 7, ReleaseOrder::Older},   {0, 0, ReleaseOrder::Allowed},
    };
    for (const auto& row : rows)
        EXPECT_EQ(checkReleaseOrder(row.manifest, row.installed), row.expected) << row.manifest << " " << row.installed;
}

TEST(InstalledFiles, AreReadAndHashedFromTheInstallFolder)
{
    const test::TempDir dir;
    test::writeFile(dir / "bin/engine.dll", "engine bytes");
    test::writeFile(dir / "data/prices.txt", "prices 2026");
    test::writeFile(dir / "damaged.txt", "damaged!!!");
    test::writeFile(dir / "data/folder/inside.txt", "a folder where a file goes");
    for (const ContentCheck check : {ContentCheck::Sha256, ContentCheck::Crc32}) {
        const ArchiveEntries main = archiveOf(
            "main.zip", check, {"BIN\\Engine.dll", "data/prices.txt", "damaged.txt", "missing.txt", "data/folder"},
            {"engine bytes", "prices 2026", "damaged???", "new", "a file"});
        const ArchivePlan plan = planUpdate({main}, filesBelow(dir.path() + "/"), 1.0).archives[0];
        EXPECT_EQ(plan.equal.size(), 2u);
        std::vector<std::string> fetched;
        for (const SyncEntry& entry : plan.fetch)
            fetched.push_back(entry.name);
        // The fetch list keeps the archive's order, which the comparison of whole vectors relies
        // on.
        EXPECT_EQ(fetched, (std::vector<std::string>{"damaged.txt", "missing.txt", "data/folder"}));
    }

    const InstalledFiles files = filesBelow(dir.path() + "/");
    // The last argument is the size the archive lists. 3 is not the 11 bytes on disk, so the size
    // already settles that the file differs.
    const std::optional<FileState> other = files("data/prices.txt", ContentCheck::Sha256, 3);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->size, 11u); // another size: no digest needed
    const std::optional<FileState> same = files("DATA/Prices.TXT", ContentCheck::Sha256, 11);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->sha256, sha256Of("prices 2026"));
    // A folder in a file's place reads as not installed, just like a missing path, even when the
    // size asked for is 0.
    EXPECT_FALSE(files("data/folder", ContentCheck::Crc32, 0));
    EXPECT_FALSE(files("nothing/here.txt", ContentCheck::Crc32, 0));
}

} // namespace
