// The secret key file: created new with owner-only access, never over an existing file, read back exactly
#include "ReleaseTestKeys.h"
#include "core/release/SecretKeyFile.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::release;

TEST(SecretKeyFile, WrittenOwnerOnlyAndReadBack)
{
    test::TempDir dir;
    const fs::path path = dir / "maker.key";
    writeSecretKeyFile(path, test::rfcSecret());
    EXPECT_EQ(readSecretKeyFile(path), test::rfcSecret());
    EXPECT_EQ(test::readFile(path.string()),
              "kestrun-release secret key 1\n9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(SecretKeyFile, AnExistingFileIsNeverReplaced)
{
    test::TempDir dir;
    const fs::path path = dir / "maker.key";
    test::writeFile(path.string(), "the old key");
    try {
        writeSecretKeyFile(path, test::rfcSecret());
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), path.string() + " exists");
    }
    EXPECT_EQ(test::readFile(path.string()), "the old key");
    EXPECT_THROW(writeSecretKeyFile(dir / "no/such/folder/maker.key", test::rfcSecret()), std::runtime_error);
}

TEST(SecretKeyFile, OnlyASecretKeyFileIsRead)
{
    test::TempDir dir;
    const std::string good =
        "kestrun-release secret key 1\n9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n";
    for (const std::string& text : {std::string(), good.substr(0, good.size() - 1), good + "\n",
                                    "kestrun-release secret key 2" + good.substr(28), good + std::string(500, 'x')}) {
        test::writeFile(dir / "key", text);
        try {
            (void)readSecretKeyFile(dir / "key");
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), dir / "key" + " is not a kestrun-release secret key file");
        }
    }
    try {
        (void)readSecretKeyFile(dir / "missing");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read " + dir / "missing");
    }
}
