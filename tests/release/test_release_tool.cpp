// kestrun-release: keygen, sign and verify on real folders, in process
#include "core/common/Settings.h"
#include "core/release/Ed25519.h"
#include "core/release/Hex.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/SecretKeyFile.h"
#include "core/release/Sha256.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"
#include "tools/kestrun-release/ReleaseTool.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::tools;

namespace {

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

Outcome tool(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    const int code = runReleaseTool(arguments, out, err);
    return {code, out.str(), err.str()};
}

std::string lastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    return text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
}

class ReleaseTool : public ::testing::Test
{
protected:
    ReleaseTool()
    {
        test::writeFile(dir / "www/DelZip179.dll", "MZ engine");
        test::makeZip(dir / "www/main.zip", {{"KORVINAX.EXE", "MZ program"}, {"DATA/", ""}}, archivePassword());
        test::writeFile(dir / "www/sub/ignored.txt", "a folder is not part of the release");
        const Outcome made = tool({"keygen", dir / "maker.key"});
        EXPECT_EQ(made.code, kToolOk) << made.err;
        publicKey = lastLine(made.out);
    }

    test::TempDir dir;
    std::string publicKey;
};

} // namespace

TEST_F(ReleaseTool, KeygenPrintsThePublicKeyLastAndNeverReplacesAKey)
{
    ASSERT_EQ(publicKey.size(), 64u);
    EXPECT_EQ(release::toHex(release::publicKeyOf(release::readSecretKeyFile(dir / "maker.key"))), publicKey);
    const std::string before = test::readFile(dir / "maker.key");
    const Outcome again = tool({"keygen", dir / "maker.key"});
    EXPECT_EQ(again.code, kToolFailed);
    EXPECT_EQ(again.err, "kestrun-release: " + dir / "maker.key" + " exists\n");
    EXPECT_EQ(test::readFile(dir / "maker.key"), before);
}

TEST_F(ReleaseTool, SignThenVerifyAndEveryKindOfMismatch)
{
    const Outcome signedFolder = tool({"sign", dir / "maker.key", dir / "www", "--release", "42"});
    ASSERT_EQ(signedFolder.code, kToolOk) << signedFolder.err;
    const std::string size = std::to_string(fs::file_size(dir / "www/main.zip"));
    EXPECT_EQ(signedFolder.out.rfind("listed the entries of main.zip in main.zip.entries (2)\n"
                                     "listed DelZip179.dll (9 bytes)\nlisted main.zip (" +
                                         size + " bytes)\nlisted main.zip.entries (",
                                     0),
              0u)
        << signedFolder.out;
    EXPECT_NE(signedFolder.out.find("\nsigned 3 files as release 42 into "), std::string::npos) << signedFolder.out;
    const Outcome good = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(good.code, kToolOk) << good.err;
    EXPECT_EQ(good.out, "ok DelZip179.dll\nok main.zip\nok main.zip.entries\nok main.zip entries\n"
                        "signature verified; release 42, 3 files listed, 0 problems\n");
    // signing again lists the same files: neither the manifest nor the temporary files are ever listed
    ASSERT_EQ(tool({"sign", dir / "maker.key", dir / "www", "--release", "43"}).code, kToolOk);
    EXPECT_EQ(tool({"verify", publicKey, dir / "www"}).code, kToolOk);

    test::makeZip(dir / "www/main.zip", {{"KORVINAX.EXE", "MZ evil!!!"}, {"DATA/", ""}}, archivePassword());
    test::writeFile(dir / "www/extra.txt", "not signed");
    fs::remove(dir / "www/DelZip179.dll");
    const Outcome bad = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(bad.code, kToolFailed);
    // the new archive may have the old one's size or not: the file check says which
    EXPECT_EQ(bad.err.rfind("NOT LISTED extra.txt\nS", 0), 0u) << bad.err;
    EXPECT_NE(bad.err.find(" DIFFERS main.zip\nMISSING DelZip179.dll\nENTRIES DIFFER main.zip: entry 1 is listed as "
                           "KORVINAX.EXE and holds KORVINAX.EXE of another content or place\n"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(bad.out, "ok main.zip.entries\nsignature verified; release 43, 3 files listed, 4 problems\n");
}

TEST_F(ReleaseTool, VerifyRefusesAnotherKeyAndATamperedManifest)
{
    ASSERT_EQ(tool({"sign", dir / "maker.key", dir / "www"}).code, kToolOk);
    const Outcome other = tool({"verify", release::toHex(release::generateKeyPair().publicKey), dir / "www"});
    EXPECT_EQ(other.code, kToolFailed);
    EXPECT_EQ(other.err, "kestrun-release: " + (fs::path(dir / "www") / "release.manifest").string() +
                             " refused: the signature does not verify with the release key\n");
    std::string manifest = test::readFile(dir / "www/release.manifest");
    manifest[30] ^= 0x01;
    test::writeFile(dir / "www/release.manifest", manifest);
    EXPECT_EQ(tool({"verify", publicKey, dir / "www"}).code, kToolFailed);
}

TEST_F(ReleaseTool, UsageAndBadArguments)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"keygen"}, {"sign", "a"}, {"verify", "a", "b", "c"}, {"publish", "a", "b"}}) {
        const Outcome run = tool(arguments);
        EXPECT_EQ(run.code, kToolBadUsage);
        EXPECT_EQ(run.err.rfind("usage: kestrun-release keygen SECRET_FILE\n", 0), 0u) << run.err;
    }
    const Outcome badKey = tool({"verify", "abc", dir / "www"});
    EXPECT_EQ(badKey.code, kToolBadUsage);
    EXPECT_EQ(badKey.err, "kestrun-release: abc is not an Ed25519 public key of 64 hex digits\n");
    EXPECT_EQ(tool({"sign", dir / "missing.key", dir / "www"}).err,
              "kestrun-release: cannot read " + dir / "missing.key" + "\n");
    EXPECT_EQ(tool({"verify", publicKey, dir / "nowhere"}).code, kToolFailed);
}

namespace {

// Signs www with the key at key and expects the refusal of a key inside the folder, with nothing written.
void expectKeyInsideRefused(const test::TempDir& dir, const std::string& key)
{
    const Outcome run = tool({"sign", key, dir / "www"});
    EXPECT_EQ(run.code, kToolFailed);
    EXPECT_EQ(run.err, "kestrun-release: the secret key file " + key + " lies inside the release folder " +
                           dir / "www" +
                           ", so it would be listed and uploaded with the release: keep it outside that folder\n");
    EXPECT_FALSE(fs::exists(dir / "www/release.manifest"));
    EXPECT_FALSE(fs::exists(dir / "www/main.zip.entries"));
}

} // namespace

TEST_F(ReleaseTool, ASecretKeyInsideTheFolderIsRefused)
{
    for (const std::string& key : {dir / "www/maker.key", dir / "www/sub/maker.key"}) {
        SCOPED_TRACE(key);
        test::writeFile(key, test::readFile(dir / "maker.key"));
        expectKeyInsideRefused(dir, key);
        fs::remove(key);
    }
    EXPECT_EQ(tool({"sign", dir / "maker.key", dir / "www"}).code, kToolOk);
}

TEST_F(ReleaseTool, ASecretKeyReachedThroughALinkOrOpenToOthersIsRefused)
{
    fs::create_symlink(dir / "maker.key", dir / "www/maker-link.key");
    expectKeyInsideRefused(dir, dir / "www/maker-link.key");
    fs::remove(dir / "www/maker-link.key");
    fs::create_directory_symlink(dir / "www", dir / "www-link");
    fs::copy_file(dir / "maker.key", dir / "www/maker.key");
    expectKeyInsideRefused(dir, dir / "www-link/maker.key");
    fs::remove(dir / "www/maker.key");

    for (const fs::perms others : {fs::perms::group_read, fs::perms::others_read, fs::perms::group_write}) {
        fs::permissions(dir / "maker.key", fs::perms::owner_read | fs::perms::owner_write | others);
        const Outcome open = tool({"sign", dir / "maker.key", dir / "www"});
        EXPECT_EQ(open.code, kToolFailed);
        EXPECT_NE(open.err.find(dir / "maker.key" + " is open to others than its owner (mode 06"), std::string::npos)
            << open.err;
        EXPECT_NE(open.err.find("); make it private with: chmod 600 " + dir / "maker.key" + "\n"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "www/release.manifest"));
    }
    fs::permissions(dir / "maker.key", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(tool({"sign", dir / "maker.key", dir / "www"}).code, kToolOk);
}

TEST_F(ReleaseTool, TheReleaseNumberIsGivenOrTheSigningTime)
{
    for (const char* number : {"0", "-1", "07", "1e3", "18446744073709551616", ""}) {
        const Outcome run = tool({"sign", dir / "maker.key", dir / "www", "--release", number});
        EXPECT_EQ(run.code, kToolBadUsage) << number;
        EXPECT_EQ(run.err,
                  std::string("kestrun-release: --release takes a decimal number from 1, not ") + number + "\n");
    }
    EXPECT_EQ(tool({"sign", dir / "maker.key", dir / "www", "--version", "5"}).code, kToolBadUsage);
    EXPECT_FALSE(fs::exists(dir / "www/release.manifest"));
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = now();
    ASSERT_EQ(tool({"sign", dir / "maker.key", dir / "www"}).code, kToolOk);
    const auto after = now();
    const std::string manifest = test::readFile(dir / "www/release.manifest");
    ASSERT_EQ(manifest.rfind("kestrun-release-manifest 2\nrelease ", 0), 0u);
    const long long release = std::stoll(manifest.substr(35));
    EXPECT_GE(release, before);
    EXPECT_LE(release, after);
}

TEST_F(ReleaseTool, AZipFileThatIsNoReadableArchiveIsNotSigned)
{
    test::writeFile(dir / "www/upgrade.zip", "PK not an archive");
    const Outcome run = tool({"sign", dir / "maker.key", dir / "www"});
    EXPECT_EQ(run.code, kToolFailed);
    EXPECT_EQ(run.err.rfind("kestrun-release: cannot list the entries of " +
                                (fs::path(dir / "www") / "upgrade.zip").string() + ": Unrecognized archive format\n",
                            0),
              0u)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "www/release.manifest"));
}

TEST_F(ReleaseTool, VerifyRefusesATamperedSideFileAndStillChecksAVersion1Manifest)
{
    ASSERT_EQ(tool({"sign", dir / "maker.key", dir / "www", "--release", "3"}).code, kToolOk);
    std::string side = test::readFile(dir / "www/main.zip.entries");
    side[side.size() - 2] ^= 0x01; // the last entry's name
    test::writeFile(dir / "www/main.zip.entries", side);
    const Outcome tampered = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(tampered.code, kToolFailed);
    EXPECT_EQ(tampered.err, "SHA-256 DIFFERS main.zip.entries\nENTRIES DIFFER main.zip: main.zip.entries does not "
                            "match its size and SHA-256 in the manifest\n");
    fs::remove(dir / "www/main.zip.entries");
    EXPECT_NE(tool({"verify", publicKey, dir / "www"})
                  .err.find("MISSING main.zip.entries\nENTRIES DIFFER main.zip: "
                            "cannot read "),
              std::string::npos);

    // a folder signed by the tool of before: its files checked, no entries asked for
    const release::SecretKey secret = release::readSecretKeyFile(dir / "maker.key");
    std::vector<release::ManifestEntry> files;
    for (const char* name : {"DelZip179.dll", "main.zip"}) {
        const std::string bytes = test::readFile(dir / "www" + "/" + name);
        release::Sha256 hash;
        hash.append(bytes.data(), bytes.size());
        files.push_back({name, bytes.size(), hash.digest()});
    }
    test::writeFile(dir / "www/release.manifest", release::writeManifest(files, secret));
    const Outcome first = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(first.code, kToolOk) << first.err;
    EXPECT_EQ(first.out, "ok DelZip179.dll\nok main.zip\nsignature verified; 2 files listed, 0 problems\n");
}
