// Installations and updates through the unattended wizard against real and scripted servers: nginx (several ranges a
// request), a server that sends one range a request, one that answers several ranges with the whole file, and one that
// ignores "Range" (python's http.server); built once without and once with the test release key. With
// KESTRUN_WINE_SETUP the same table runs with that Setup.exe under Wine in place of the wizard in this process.
#include "core/archive/ArchiveFile.h"
#include "core/common/Settings.h"
#include "PowerCut.h"
#include "core/sync/InstallRecord.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/NginxServer.h"
#include "support/RangeReply.h"
#include "support/SetupUnderWine.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "support/UnattendedRun.h"

#ifdef KESTRUN_TEST_RELEASE_SECRET
#include "tools/kestrun-release/ReleaseTool.h"
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;
using wizard::kExitFinished;
using wizard::kExitNotFinished;

namespace {

constexpr bool kKeyed =
#ifdef KESTRUN_TEST_RELEASE_SECRET
    true;
#else
    false;
#endif

#ifdef KESTRUN_TEST_RELEASE_SECRET
// The secret key of the release key built into the program under test: this build's, or that of the Windows build
// whose Setup.exe runs under Wine.
std::string releaseSecret()
{
    const char* wine = std::getenv("KESTRUN_WINE_RELEASE_SECRET");
    return wine && *wine ? wine : KESTRUN_TEST_RELEASE_SECRET;
}
#endif

constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 6000;

std::string noise(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string fileName(int i)
{
    std::string number = std::to_string(i);
    return "FILES/f" + std::string(3 - number.size(), '0') + number + ".bin";
}

struct Release
{
    ArchiveFiles main, upgrade;
    std::string engine = "MZ sample engine 1"; // DelZip179.dll
    std::uint64_t number = 1;

    // What unpacking main.zip, then upgrade.zip gives.
    ArchiveFiles unpacked() const
    {
        ArchiveFiles files = main;
        for (const auto& [path, content] : upgrade)
            files[path] = content;
        return files;
    }
};

// ~1.2 MB of incompressible entries, one of them replaced by upgrade.zip, and an empty folder.
Release firstRelease()
{
    Release release;
    for (int i = 0; i < kFiles; ++i)
        release.main[fileName(i)] = noise(kFileSize, static_cast<unsigned>(i));
    release.main["KORVINAX.EXE"] = "MZ program 1";
    release.main["EMPTY/"] = "";
    release.upgrade = {{"common.txt", "new"}, {fileName(7), noise(kFileSize, 1007)}};
    return release;
}

// 1 % of main.zip's entries changed (same sizes), and upgrade.zip's own file.
Release nextRelease()
{
    Release release = firstRelease();
    release.main[fileName(50)] = noise(kFileSize, 5050);
    release.main[fileName(150)] = noise(kFileSize, 5150);
    release.upgrade["common.txt"] = "newer";
    release.engine = "MZ sample engine 2";
    release.number = 2;
    return release;
}

enum class Server { Nginx, OneRange, WholeForSeveral, NoRanges, Throttled };

const char* nameOf(Server server)
{
    switch (server) {
    case Server::Nginx:
        return "nginx";
    case Server::OneRange:
        return "one range a request";
    case Server::WholeForSeveral:
        return "whole file for several ranges";
    case Server::NoRanges:
        return "python, no ranges";
    case Server::Throttled:
        return "multipart ranges in pieces of 4 kB, 2 ms apart";
    }
    return "";
}

// The folder's files answered by path as a static server does, with the ranges served as serving says.
ScriptedReply folderReply(const std::string& folder, RangeServing serving)
{
    ScriptedReply reply;
    reply.respond = [=](const std::string& request) {
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const std::string file = folder + path;
        if (path.find("..") != std::string::npos || !fs::is_regular_file(file))
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        const std::string tag = "ETag: \"" + std::to_string(fs::file_size(file)) + "-" +
                                std::to_string(fs::last_write_time(file).time_since_epoch().count()) + "\"\r\n";
        return rangeReply(readFile(file), tag, serving).respond(request);
    };
    return reply;
}

// One of the servers over the fixture's served folder.
class ReleaseServer
{
public:
    ReleaseServer(Server kind, const std::string& root) : m_kind(kind)
    {
        switch (kind) {
        case Server::Nginx:
            m_nginx = std::make_unique<NginxServer>(root);
            break;
        case Server::OneRange:
        case Server::WholeForSeveral:
            m_scripted = std::make_unique<ScriptedHttpServer>(std::vector<ScriptedReply>{folderReply(
                root, kind == Server::OneRange ? RangeServing::FirstRangeOnly : RangeServing::WholeForSeveral)});
            break;
        case Server::NoRanges:
            m_python = std::make_unique<StaticHttpServer>(root);
            break;
        case Server::Throttled: {
            ScriptedReply reply = folderReply(root, RangeServing::Multipart);
            reply.pieceSize = 4096;
            m_scripted = std::make_unique<ScriptedHttpServer>(std::vector<ScriptedReply>{reply});
            break;
        }
        }
        const std::string base = m_nginx     ? m_nginx->baseUrl()
                                 : m_python ? m_python->baseUrl()
                                            : "http://127.0.0.1:" + std::to_string(m_scripted->port()) + "/";
        m_base = std::make_unique<ScopedEnv>("KESTRUN_DOWNLOAD_BASE", (base + "velor07/").c_str());
    }

    // The body bytes sent so far; nullopt where the server does not tell, or where it sends whole files that the
    // client leaves unread (the socket's buffers take them all the same).
    std::optional<std::uint64_t> bodyBytes() const
    {
        if (m_kind == Server::WholeForSeveral)
            return std::nullopt;
        if (m_scripted)
            return m_scripted->bodyBytesSent();
        if (!m_nginx)
            return std::nullopt;
        // nginx logs an answer just after its last byte went out: the log is read once it stops growing
        std::vector<NginxServer::Answer> answers = m_nginx->answers();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<NginxServer::Answer> again = m_nginx->answers();
            const bool stable = again.size() == answers.size();
            answers = std::move(again);
            if (stable)
                break;
        }
        std::uint64_t sum = 0;
        for (const auto& answer : answers)
            sum += answer.bodyBytes;
        return sum;
    }

private:
    Server m_kind;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<ScriptedHttpServer> m_scripted;
    std::unique_ptr<StaticHttpServer> m_python;
    std::unique_ptr<ScopedEnv> m_base;
};

// Where the runs install: the wizard in this process over a drive C of the test's own, or Setup.exe under Wine over
// the prefix's drive C (emptied of the installation and the shop's data afterwards, for the tests after this one).
class Machine
{
public:
    Machine()
    {
        if (m_setup.empty()) {
            m_fixture = std::make_unique<InstallFixture>();
            m_driveC = m_fixture->dir / "drive_c";
            m_www = m_fixture->dir / "www";
        } else {
            m_driveC = wineDriveC();
            m_www = m_served / "www";
        }
    }
    ~Machine()
    {
        if (!m_setup.empty()) {
            std::error_code ignored;
            fs::remove_all(driveC("VELOR07"), ignored);
            fs::remove_all(driveC("SHOP"), ignored);
        }
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::string driveC(const std::string& relative) const
    {
        return m_driveC + "/" + relative;
    }
    std::string installed(const std::string& relative) const
    {
        return driveC("VELOR07/" + relative);
    }
    std::string served(const std::string& name) const
    {
        return m_www + "/velor07/" + name;
    }
    // The folder the servers serve.
    const std::string& www() const
    {
        return m_www;
    }
    Outcome run(const wizard::UnattendedAnswers& answers) const
    {
        return m_setup.empty() ? unattended(answers) : runSetupUnderWine(m_setup, answers);
    }

private:
    std::string m_setup = wineSetup();
    std::unique_ptr<InstallFixture> m_fixture;
    TempDir m_served;
    std::string m_driveC, m_www;
};

class UpdateRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::remove_all(machine.installed(""));
        writeFile(machine.driveC("SHOP/GLOBAL/WINKEL.DAT"), "shop");
        answers.noProxy = true; // under Wine, whatever proxy the prefix's settings name
        answers.drive = 'C';
        answers.installData = false;
        answers.dataFolder = "C:\\SHOP";
    }

    void publish(const Release& release)
    {
        for (const char* name : {"main.zip", "upgrade.zip", "release.manifest", "main.zip.entries",
                                 "upgrade.zip.entries"})
            fs::remove(machine.served(name));
        writeFile(machine.served("DelZip179.dll"), release.engine);
        makeZip(machine.served("main.zip"), release.main, archivePassword());
        makeZip(machine.served("upgrade.zip"), release.upgrade, archivePassword());
#ifdef KESTRUN_TEST_RELEASE_SECRET
        std::ostringstream out, err;
        const std::string folder = fs::path(machine.served("main.zip")).parent_path().string();
        ASSERT_EQ(tools::runReleaseTool({"sign", releaseSecret(), folder, "--release",
                                         std::to_string(release.number)},
                                        out, err),
                  tools::kToolOk)
            << err.str();
#endif
    }

    // The install folder holds release's files, byte for byte, and nothing of the run's own making (after a failure an
    // archive fetched whole may stay, as it always did).
    void expectInstalled(const Release& release, bool failed = false)
    {
        EXPECT_EQ(readFile(machine.installed("DelZip179.dll")), release.engine);
        for (const auto& [path, content] : release.unpacked()) {
            if (path.ends_with("/"))
                EXPECT_TRUE(fs::is_directory(machine.installed(path))) << path;
            else
                EXPECT_TRUE(readFile(machine.installed(path)) == content) << path;
        }
        for (const auto& entry : fs::recursive_directory_iterator(machine.installed(""))) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".kestrun-"), std::string::npos) << name;
            EXPECT_FALSE((!failed && name.ends_with(".zip")) || name.ends_with(".part") || name.ends_with(".entries"))
                << name;
        }
    }

    Outcome run()
    {
        return machine.run(answers);
    }

    Machine machine;
    wizard::UnattendedAnswers answers;
};

// The signed manifest and the entry lists of the two archives, fetched by every run with a key.
constexpr std::uint64_t kSignedLists = kKeyed ? 22000 : 0;

// Between two counts of the bytes a server sent, fewer than limit (and the signed lists) went out, where the server
// tells.
void expectSentBelow(std::optional<std::uint64_t> before, std::optional<std::uint64_t> after, std::uint64_t limit)
{
    if (before && after) {
        EXPECT_LT(*after - *before, limit + kSignedLists);
    }
}

const Server kServers[] = {Server::Nginx, Server::OneRange, Server::WholeForSeveral, Server::NoRanges};

} // namespace

// Nothing installed, then an update of 1 % of the entries, then a damaged file repaired, then nothing to do: the tree
// is each time what a plain unpacking gives, and a server that sends ranges sends little more than what changed.
TEST_F(UpdateRuns, FirstInstallUpdateRepairAndNothingChanged)
{
    for (const Server kind : kServers) {
        SCOPED_TRACE(nameOf(kind));
        fs::remove_all(machine.installed(""));
        const Release first = firstRelease(), next = nextRelease();
        publish(first);
        const ReleaseServer server(kind, machine.www());
        Outcome outcome = run();
        ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
        expectInstalled(first);
        const auto afterFirst = server.bodyBytes();

        publish(next);
        outcome = run();
        ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
        expectInstalled(next);
        const auto afterUpdate = server.bodyBytes();
        // two entries of main.zip (12 kB), upgrade.zip whole (it is smaller than a first look at its end), the
        // directories and the entry lists; with a key no directory: the local headers of what travels say enough
        expectSentBelow(afterFirst, afterUpdate, kKeyed ? 13000 : 50000);

        const std::string damaged = machine.installed(fileName(120));
        writeFile(damaged, noise(kFileSize, 999));
        outcome = run();
        ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
        expectInstalled(next);
        const auto afterRepair = server.bodyBytes();
        expectSentBelow(afterUpdate, afterRepair, kKeyed ? 7000 : 40000);

        outcome = run();
        ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
        expectInstalled(next);
        expectSentBelow(afterRepair, server.bodyBytes(), kKeyed ? 1 : 35000); // the directories or the lists only
    }
}

// An update that fails halfway (upgrade.zip's changed file damaged on the server) or meets an older release changes
// nothing: the installed release stays whole, its engine library included.
TEST_F(UpdateRuns, AFailedUpdateOrAnOlderReleaseLeavesTheInstalledReleaseWhole)
{
    for (const Server kind : {Server::Nginx, Server::NoRanges}) {
        SCOPED_TRACE(nameOf(kind));
        fs::remove_all(machine.installed(""));
        const Release first = firstRelease();
        publish(first);
        const ReleaseServer server(kind, machine.www());
        ASSERT_EQ(run().exitCode, kExitFinished);

        Release next = nextRelease();
        next.upgrade["common.txt"] = noise(50000, 77);
        publish(next);
        // a byte of upgrade.zip's stored data flipped: the file is no longer the maker's
        std::string upgrade = readFile(machine.served("upgrade.zip"));
        upgrade[upgrade.size() / 3] ^= 0x20;
        writeFile(machine.served("upgrade.zip"), upgrade);
        Outcome outcome = run();
        EXPECT_EQ(outcome.exitCode, kExitNotFinished);
        expectInstalled(first, true);

        if (kKeyed) {
            next = nextRelease();
            next.number = 7;
            publish(next);
            ASSERT_EQ(run().exitCode, kExitFinished);
            Release older = firstRelease();
            older.number = 6;
            publish(older);
            outcome = run();
            EXPECT_EQ(outcome.exitCode, kExitNotFinished);
            EXPECT_EQ(outcome.err.rfind("De uitgave op de server (6) is ouder dan de geïnstalleerde uitgave (7). Er is "
                                        "niets gewijzigd.",
                                        0),
                      0u)
                << outcome.err;
            expectInstalled(next);
        }
    }
}

// With a key, the server's directory (which no signature covers) decides nothing: one that marks the program a folder
// is refused with the release's refusal before anything of the archive is written.
TEST_F(UpdateRuns, WithAKeyADirectoryThatMarksAFileAFolderIsRefused)
{
    if (!kKeyed)
        GTEST_SKIP() << "without a key the directory is all there is";
    for (const Server kind : kServers) {
        SCOPED_TRACE(nameOf(kind));
        fs::remove_all(machine.installed(""));
        publish(firstRelease());
        std::string zip = readFile(machine.served("main.zip"));
        for (const std::size_t header : zipLayout(zip).central)
            if (zip.compare(header + 46, getField(zip, header + 28, 2), "KORVINAX.EXE") == 0)
                setField(zip, header + 38, 4, 040755u << 16 | 0x10); // a folder, to Unix and to MS-DOS
        writeFile(machine.served("main.zip"), zip);
        const ReleaseServer server(kind, machine.www());
        const Outcome outcome = run();
        EXPECT_EQ(outcome.exitCode, kExitNotFinished);
        EXPECT_NE(outcome.err.find("De inhoud van het bestand main.zip komt niet overeen met de ondertekende lijst"),
                  std::string::npos)
            << outcome.err;
        EXPECT_FALSE(fs::exists(machine.installed("KORVINAX.EXE")));
        EXPECT_FALSE(fs::exists(machine.installed(fileName(0))));
    }
}

// The record is written only once every file has taken its place: an update whose final placing fails leaves the
// files and the record exactly as they were.
TEST_F(UpdateRuns, AFailedFinalPlacingLeavesTheRecordAsItWas)
{
    if (!wineSetup().empty())
        GTEST_SKIP() << "the file seam is this process's";
    // renames the update's files as the system does, but refuses the one over a given target
    class FailingPlacing : public archive::FileWriter
    {
    public:
        explicit FailingPlacing(std::string target)
            : m_target(std::move(target)), m_previous(archive::setFileWriter(this))
        {
        }
        ~FailingPlacing() override
        {
            archive::setFileWriter(m_previous);
        }
        int replaceKeeping(const std::string& from, const std::string& to, const std::string& kept) override
        {
            return to == m_target ? EIO : archive::FileWriter::replaceKeeping(from, to, kept);
        }

    private:
        std::string m_target;
        archive::FileWriter* m_previous;
    };
    const Release first = firstRelease();
    publish(first);
    const ReleaseServer server(Server::Nginx, machine.www());
    ASSERT_EQ(run().exitCode, kExitFinished);
    const std::string record = readFile(machine.installed(std::string(sync::kInstallRecordName)));
    ASSERT_FALSE(record.empty());

    publish(nextRelease());
    {
        const FailingPlacing failing(machine.installed(fileName(150)));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.exitCode, kExitNotFinished);
        EXPECT_NE(outcome.err.find("Cannot write " + fileName(150)), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(readFile(machine.installed(std::string(sync::kInstallRecordName))), record);
    expectInstalled(first, true);
}

// What a stopped final phase left beside the files (the old ones kept aside, the new ones waiting) is swept by the next
// run, also in folders that run writes nothing in.
TEST_F(UpdateRuns, TheLeftoversOfAStoppedFinalPhaseAreSweptByTheNextRun)
{
    const Release first = firstRelease();
    publish(first);
    const ReleaseServer server(Server::Nginx, machine.www());
    ASSERT_EQ(run().exitCode, kExitFinished);
    writeFile(machine.installed("FILES/.f010.bin.kestrun-abc123"), "the old file, kept aside");
    writeFile(machine.installed(".KORVINAX.EXE.kestrun-zz9zz9"), "MZ the new one, waiting");
    ASSERT_EQ(run().exitCode, kExitFinished); // nothing to fetch
    EXPECT_FALSE(fs::exists(machine.installed("FILES/.f010.bin.kestrun-abc123")));
    EXPECT_FALSE(fs::exists(machine.installed(".KORVINAX.EXE.kestrun-zz9zz9")));
    expectInstalled(first);
}

// A first install unpacks main.zip as it arrives: from a server that sends it slowly, in small pieces, each read of
// the unpacking waits for every one of its bytes, and the files are the archive's byte for byte.
TEST_F(UpdateRuns, AFirstInstallFromASlowServerUnpacksOnlyBytesThatArrived)
{
    Release release = firstRelease();
    // ~4 MB more in entries far longer than a piece, of sizes that no block of the download or the unpacking matches
    for (int i = 0; i < 6; ++i)
        release.main["ZBIG/b" + std::to_string(i) + ".bin"] =
            noise(700001 + 4099 * static_cast<std::size_t>(i), 900u + static_cast<unsigned>(i));
    publish(release);
    const ReleaseServer server(Server::Throttled, machine.www());
    const Outcome outcome = run();
    ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
    expectInstalled(release);
}

// Two entries of one name in an archive without a signed list: the last one is installed, as the engine writes them,
// from every kind of server.
TEST_F(UpdateRuns, OfTwoEntriesOfOneNameTheLastIsInstalled)
{
    if (kKeyed)
        GTEST_SKIP() << "a signed list names each entry once";
    for (const Server kind : kServers) {
        SCOPED_TRACE(nameOf(kind));
        fs::remove_all(machine.installed(""));
        publish(firstRelease());
        std::vector<RawEntry> entries{{"KORVINAX.EXE", "MZ the first"}, {"HELP.TXT", "help"}};
        for (int i = 0; i < 20; ++i) // more than the whole-file share: a ranged server is asked for spans
            entries.push_back({fileName(i), noise(kFileSize, static_cast<unsigned>(i))});
        entries.push_back({"KORVINAX.EXE", "MZ the last"});
        makeRawZip(machine.served("main.zip"), entries);
        const ReleaseServer server(kind, machine.www());
        const Outcome outcome = run();
        ASSERT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
        EXPECT_EQ(readFile(machine.installed("KORVINAX.EXE")), "MZ the last");
        EXPECT_EQ(readFile(machine.installed("HELP.TXT")), "help");
    }
}

namespace {

// What a power cut left of one release's files before the next run: how many are the old release's, the new one's,
// absent where that is either's state, and the names of the rest (empty, torn, or of no release).
struct FileStates
{
    int old = 0, fresh = 0, absent = 0;
    std::vector<std::string> bad;
};

FileStates fileStates(const std::string& folder, const ArchiveFiles& before, const ArchiveFiles& after)
{
    FileStates states;
    std::set<std::string> names;
    for (const auto* files : {&before, &after})
        for (const auto& [path, content] : *files)
            if (!path.ends_with("/"))
                names.insert(path);
    for (const std::string& name : names) {
        const auto was = before.find(name), will = after.find(name);
        if (!fs::exists(folder + name)) {
            if (was == before.end() || will == after.end())
                ++states.absent;
            else
                states.bad.push_back(name);
            continue;
        }
        const std::string content = readFile(folder + name);
        if (will != after.end() && content == will->second)
            ++states.fresh;
        else if (was != before.end() && content == was->second)
            ++states.old;
        else
            states.bad.push_back(name);
    }
    return states;
}

void copyFolder(const std::string& from, const std::string& to)
{
    fs::remove_all(to);
    if (fs::exists(from))
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

} // namespace

// A power cut at any point of an update's final phase, or of a first install: for every point of the run's operations
// through the engine's file seam, the disk as the run left it there and as a power cut could leave it (each file's data
// not flushed since its last write gone; also each creation, rename and removal whose folder was not flushed after it
// undone) holds each program file as the old release or the new one has it, never empty or torn; and the next run
// makes the new release whole, leaves the shop's data as it was and writes the record a clean run writes.
TEST_F(UpdateRuns, APowerCutAtAnyPointIsMendedByTheNextRun)
{
    if (!wineSetup().empty())
        GTEST_SKIP() << "the file seam is this process's";
    const ReleaseServer server(Server::Nginx, machine.www());
    const std::string folder = machine.installed("");
    const TempDir work;
    std::ostringstream table;
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update ? "update" : "first install");
        const Release first = firstRelease(), next = nextRelease();
        fs::remove_all(folder);
        if (update) {
            publish(first);
            ASSERT_EQ(run().exitCode, kExitFinished);
        }
        publish(next);
        copyFolder(folder, work / "before");
        const ArchiveFiles before = update ? first.unpacked() : ArchiveFiles{};
        // the clean run: its count of operations and its record
        const CutRun whole = runUntilPowerCut([&] { run(); }, SIZE_MAX, work / "cut");
        ASSERT_FALSE(whole.cut);
        const std::string record = readFile(folder + std::string(sync::kInstallRecordName));
        expectInstalled(next);
        const std::size_t step = update ? 1 : std::max<std::size_t>(1, whole.operations / 16);
        for (std::size_t point = 0; point < whole.operations; point += step) {
            for (const char* lost : {"as left", "data lost", "names and data lost"}) {
                SCOPED_TRACE("before operation " + std::to_string(point) + ", " + lost);
                copyFolder(work / "before", folder);
                const CutRun cut = runUntilPowerCut([&] { run(); }, point, work / "cut");
                ASSERT_TRUE(cut.cut);
                if (lost != std::string("as left"))
                    losePowerCutWrites(work / "cut", folder, lost == std::string("names and data lost"));
                const FileStates states = fileStates(folder, before, next.unpacked());
                EXPECT_TRUE(states.bad.empty()) << states.bad.size() << " files neither release's, e.g. "
                                                << states.bad.front();
                const Outcome outcome = run();
                EXPECT_EQ(outcome.exitCode, kExitFinished) << outcome.err;
                expectInstalled(next);
                EXPECT_EQ(readFile(machine.driveC("SHOP/GLOBAL/WINKEL.DAT")), "shop");
                EXPECT_EQ(readFile(folder + std::string(sync::kInstallRecordName)), record);
                table << (update ? "update" : "first install") << '\t' << point << '/' << whole.operations << '\t'
                      << lost << '\t' << states.old << " old, " << states.fresh << " new, "
                      << states.absent << " absent, " << states.bad.size() << " bad\tnext run: exit "
                      << outcome.exitCode << '\n';
            }
        }
    }
    std::cout << "crash points:\n" << table.str();
}
