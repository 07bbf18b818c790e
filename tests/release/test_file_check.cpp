// The check of each download: hashed while DownloadFile writes it, judged whole, refused files removed; and the
// guard of a run, which takes the signed manifest before any file
#include "ReleaseTestKeys.h"
#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/net/DownloadFile.h"
#include "core/net/PartialDownload.h"
#include "core/release/ReleaseGuard.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::release;

namespace {

ManifestEntry entryOf(const std::string& name, const std::string& content)
{
    Sha256 hash;
    hash.append(content.data(), content.size());
    return {name, content.size(), hash.digest()};
}

std::string ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Fetches main.zip from a server that answers with reply; the message of the exception, empty when none.
std::string fetch(const std::string& reply, const std::string& localPath, net::DownloadObserver* observer)
{
    test::ScriptedHttpServer server({{reply}});
    test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    net::TIdHTTP http;
    http.Retry.waitScale = 0;
    try {
        DownloadFile(http, "main.zip", localPath, observer);
    } catch (const Exception& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(FileCheck, AcceptsTheListedFileAndRefusesAnyOtherWithItsText)
{
    const std::string listed = "PK archive body";
    const ManifestEntry entry = entryOf("main.zip", listed);
    const struct
    {
        const char* what;
        std::string body;
        std::string message;
    } cases[] = {
        {"the listed file", listed, ""},
        {"another size", listed + "!",
         "Het bestand main.zip heeft niet de grootte die de ondertekende lijst van de uitgave vermeldt."},
        {"the same size, another byte", "PK archive bodY",
         "De inhoud van het bestand main.zip komt niet overeen met de ondertekende lijst van de uitgave."},
        {"an empty file", "",
         "Het bestand main.zip heeft niet de grootte die de ondertekende lijst van de uitgave "
         "vermeldt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        FileCheck check("main.zip", entry);
        EXPECT_EQ(fetch(ok(c.body), dir / "main.zip", &check), c.message);
        // a refused file is not left for anyone to use
        EXPECT_EQ(fs::exists(dir / "main.zip"), c.message.empty());
    }
}

TEST(FileCheck, AFileThatGrowsPastItsListedSizeIsRefusedBeforeTheDiskHoldsMore)
{
    const std::string listed = "PK archive body";
    const ManifestEntry entry = entryOf("main.zip", listed);
    test::TempDir dir;
    FileCheck check("main.zip", entry);
    // no length declared: only the listed size bounds the body
    EXPECT_EQ(fetch("HTTP/1.1 200 OK\r\n\r\n" + listed + std::string(200000, '!'), dir / "main.zip", &check),
              "Het bestand main.zip heeft niet de grootte die de ondertekende lijst van de uitgave vermeldt.");
    EXPECT_FALSE(fs::exists(dir / "main.zip"));
    EXPECT_LE(fs::file_size(dir / "main.zip.part"), listed.size());
}

TEST(FileCheck, JudgesOnlyAWholeFileOfA200Answer)
{
    const ManifestEntry entry = entryOf("main.zip", "whole");
    test::TempDir dir;
    FileCheck check("main.zip", entry);
    EXPECT_EQ(fetch("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", dir / "main.zip", &check),
              "HTTP/1.1 404 Not Found");
    EXPECT_EQ(fetch("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nwhole", dir / "main.zip", &check),
              "Connection Closed Gracefully.");
    // the same check again, from the file's start: the bytes of the failed fetches are forgotten
    EXPECT_EQ(fetch(ok("whole"), dir / "main.zip", &check), "");
}

TEST(FileCheck, AResumedFileIsJudgedFromItsFirstByte)
{
    std::string listed;
    for (int i = 0; i < 4096; ++i)
        listed += static_cast<char>(i * 7 % 251);
    const ManifestEntry entry = entryOf("main.zip", listed);
    const std::string version = "ETag: \"v1\"\r\n";
    const std::size_t cut = 1000;
    std::string altered = listed;
    altered[2000] = '!';
    // a transfer cut short and continued in the same fetch; a partial file that an earlier run left, as it arrived
    // or altered on the disk since: the check sees the bytes on the disk, not only those of the last answer, and a
    // continued file it refuses is fetched once more from its first byte
    const struct
    {
        const char* what;
        std::string earlierRun; // the partial file an earlier run left; empty: none
        std::vector<test::ScriptedReply> replies;
        std::string message;
        bool fetchedWhole; // the last request is for the whole file
    } cases[] = {
        {"cut and continued",
         "",
         {test::fileReply(listed, version, true, cut), test::fileReply(listed, version, true)},
         "",
         false},
        {"continued from an earlier run", listed.substr(0, cut), {test::fileReply(listed, version, true)}, "", false},
        {"continued from a partial file altered since, then fetched whole",
         listed.substr(0, cut - 1) + "!",
         {test::fileReply(listed, version, true)},
         "",
         true},
        {"continued, then fetched whole, both other than listed",
         listed.substr(0, cut),
         {test::fileReply(altered, version, true)},
         "De inhoud van het bestand main.zip komt niet overeen met de ondertekende lijst van de uitgave.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedHttpServer server(c.replies);
        test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
        test::TempDir dir;
        if (!c.earlierRun.empty()) {
            test::writeFile(dir / "main.zip.part", c.earlierRun);
            test::writeFile(dir / "main.zip.part.resume",
                            net::formatResumeInfo({server.baseUrl() + "main.zip", "\"v1\"", listed.size()}));
        }
        net::TIdHTTP http;
        http.Retry.waitScale = 0;
        FileCheck check("main.zip", entry);
        std::string message;
        try {
            DownloadFile(http, "main.zip", dir / "main.zip", &check);
        } catch (const Exception& error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
        // the file was continued; fetched again from its start only once the check refused it
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.earlierRun.empty() ? 2u : 1u + c.fetchedWhole);
        const std::string& continued = requests[c.earlierRun.empty() ? 1 : 0];
        EXPECT_NE(continued.find("Range: bytes=" + std::to_string(cut) + "-\r\n"), std::string::npos) << continued;
        EXPECT_EQ(requests.back().find("Range:") == std::string::npos, c.fetchedWhole) << requests.back();
        if (message.empty()) {
            EXPECT_EQ(test::readFile(dir / "main.zip"), listed);
        } else {
            EXPECT_FALSE(fs::exists(dir / "main.zip"));
            EXPECT_FALSE(fs::exists(dir / "main.zip.part"));
        }
    }
}

TEST(FileCheck, BytesTheHashDidNotSeeRefuseTheFile)
{
    const ManifestEntry entry = entryOf("a", "abc");
    FileCheck check("a", entry);
    check.restart();
    check.append("abc", 3);
    EXPECT_NO_THROW(check.finished(3));
    check.restart();
    check.append("ab", 2);
    EXPECT_THROW(check.finished(3), Exception); // a file of 3 bytes of which 2 were seen
    check.restart();
    check.append("xyz", 3);
    check.restart(); // starts over, as a transfer that restarts from byte 0
    check.append("abc", 3);
    EXPECT_NO_THROW(check.finished(3));
}

TEST(FileCheck, JudgeAnswersWithAReason)
{
    ReleaseManifest manifest;
    manifest.entries = {entryOf("a", "abc")};
    const Sha256Digest abc = entryOf("a", "abc").sha256;
    EXPECT_EQ(judge(manifest, "a", 3, abc), Verdict::Accepted);
    EXPECT_EQ(judge(manifest, "b", 3, abc), Verdict::NotListed);
    EXPECT_EQ(judge(manifest, "a", 4, abc), Verdict::SizeDiffers);
    EXPECT_EQ(judge(manifest, "a", 3, entryOf("a", "abd").sha256), Verdict::DigestDiffers);
}

TEST(ReleaseGuard, WithoutAKeyNothingIsFetchedOrChecked)
{
    ReleaseGuard guard("");
    EXPECT_FALSE(guard.keyBuiltIn());
    EXPECT_FALSE(guard.manifestNeeded());
    EXPECT_EQ(guard.checkFor("main.zip"), nullptr);
}

TEST(ReleaseGuard, TakesTheSignedManifestThenChecksEachFileAgainstIt)
{
    ReleaseGuard guard(toHex(test::rfcPublicKey()));
    EXPECT_TRUE(guard.keyBuiltIn());
    EXPECT_TRUE(guard.manifestNeeded());
    // before a manifest is taken no file is listed
    try {
        (void)guard.checkFor("main.zip");
        ADD_FAILURE() << "a file was let through without a manifest";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "Het bestand main.zip staat niet in de ondertekende lijst van de uitgave.");
    }
    const std::string text = writeManifest({entryOf("main.zip", "zip")}, test::rfcSecret());
    test::TempDir dir;
    const auto receiver = guard.manifestReceiver();
    EXPECT_EQ(fetch(ok(text), dir / "release.manifest", receiver.get()), "");
    EXPECT_FALSE(guard.manifestNeeded());
    EXPECT_NE(guard.checkFor("main.zip"), nullptr);
    EXPECT_THROW((void)guard.checkFor("upgrade.zip"), Exception);
}

TEST(ReleaseGuard, RefusesAManifestThatIsUnreadableOrNotSignedByTheKey)
{
    const std::string text = writeManifest({entryOf("main.zip", "zip")}, test::rfcSecret());
    std::string flipped = text;
    flipped[40] ^= 0x01;
    const std::string badSignature = "De handtekening van de lijst van de uitgave (release.manifest) is ongeldig.";
    const std::string unreadable = "De ondertekende lijst van de uitgave (release.manifest) is onleesbaar.";
    const struct
    {
        const char* what;
        std::string key;
        std::string body;
        std::string message;
    } cases[] = {
        {"a byte flipped", toHex(test::rfcPublicKey()), flipped, badSignature},
        {"another maker's key", toHex(generateKeyPair().publicKey), text, badSignature},
        {"a key that is no usable key", std::string(64, '0'), text, badSignature},
        {"a malformed key", "xyz", text, badSignature},
        {"a web page", toHex(test::rfcPublicKey()), "<html>not here</html>\n", unreadable},
        {"larger than a manifest may be", toHex(test::rfcPublicKey()), text + std::string(kMaxManifestSize, 'x'),
         unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseGuard guard(c.key);
        test::TempDir dir;
        const auto receiver = guard.manifestReceiver();
        EXPECT_EQ(fetch(ok(c.body), dir / "release.manifest", receiver.get()), c.message);
        EXPECT_FALSE(fs::exists(dir / "release.manifest"));
        EXPECT_TRUE(guard.manifestNeeded()); // nothing was taken: no file passes
    }
    EXPECT_EQ(ReleaseGuard::notFetchedText("HTTP/1.1 404 Not Found"),
              "De ondertekende lijst van de uitgave (release.manifest) kon niet worden opgehaald.\r\n"
              "HTTP/1.1 404 Not Found");
}

// The helpdesk's log: whether a key is built in, the manifest taken, each verdict; never more than public data
TEST(ReleaseGuard, LogsTheKeyTheManifestAndEachVerdict)
{
    test::TempDir dir;
    ASSERT_TRUE(log::open(dir / "setup.log"));
    ReleaseGuard guard(toHex(test::rfcPublicKey()));
    EXPECT_TRUE(guard.manifestNeeded());
    const std::string text = writeManifest({entryOf("main.zip", "zip")}, test::rfcSecret());
    const auto receiver = guard.manifestReceiver();
    receiver->restart();
    receiver->append(text.data(), text.size());
    receiver->finished(text.size());
    const auto check = guard.checkFor("main.zip");
    check->restart();
    check->append("zap", 3);
    EXPECT_THROW(check->finished(3), Exception);
    ReleaseGuard("").manifestNeeded();
    log::close();
    const std::string logged = test::readFile(dir / "setup.log");
    for (const std::string& line :
         {std::string("release check: a release key is built in\n"),
          std::string("release check: release.manifest taken: signature verified, 1 files listed\n"),
          "release check: main.zip refused: 3 bytes (3 hashed), SHA-256 " + toHex(entryOf("", "zap").sha256) +
              "; listed 3 bytes, SHA-256 " + toHex(entryOf("", "zip").sha256) + "\n",
          std::string("release check: no release key built in; no manifest is fetched and files are not checked\n")})
        EXPECT_NE(logged.find(line), std::string::npos) << line << "in\n" << logged;
    // neither half of the key: the log says whether there is one
    EXPECT_EQ(logged.find(toHex(test::rfcSecret())), std::string::npos);
    EXPECT_EQ(logged.find(toHex(test::rfcPublicKey())), std::string::npos);
}
