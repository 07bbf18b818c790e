// kestrun-release: keygen, sign and verify on real folders, in process
#include "core/release/Ed25519.h"
#include "core/release/Hex.h"
#include "core/release/SecretKeyFile.h"
#include "support/TempDir.h"
#include "tools/kestrun-release/ReleaseTool.h"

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
        test::writeFile(dir / "www/main.zip", "PK main");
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
    const Outcome signedFolder = tool({"sign", dir / "maker.key", dir / "www"});
    ASSERT_EQ(signedFolder.code, kToolOk) << signedFolder.err;
    EXPECT_NE(signedFolder.out.find("listed DelZip179.dll (9 bytes)\nlisted main.zip (7 bytes)\nsigned 2 files"),
              std::string::npos)
        << signedFolder.out;
    const Outcome good = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(good.code, kToolOk) << good.err;
    EXPECT_EQ(good.out, "ok DelZip179.dll\nok main.zip\nsignature verified; 2 files listed, 0 problems\n");
    // signing again lists the same files: the manifest itself is never listed
    ASSERT_EQ(tool({"sign", dir / "maker.key", dir / "www"}).code, kToolOk);
    EXPECT_EQ(tool({"verify", publicKey, dir / "www"}).code, kToolOk);

    test::writeFile(dir / "www/main.zip", "PK evil"); // same size
    test::writeFile(dir / "www/extra.txt", "not signed");
    fs::remove(dir / "www/DelZip179.dll");
    const Outcome bad = tool({"verify", publicKey, dir / "www"});
    EXPECT_EQ(bad.code, kToolFailed);
    EXPECT_EQ(bad.err, "NOT LISTED extra.txt\nSHA-256 DIFFERS main.zip\nMISSING DelZip179.dll\n");
    EXPECT_EQ(bad.out, "signature verified; 2 files listed, 3 problems\n");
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
