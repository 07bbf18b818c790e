// The fixture shared by the archive tests: a base folder "VELOR07" with its "main.zip", and small helpers
#pragma once

#include "core/archive/ZipMaster.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kestrun::test {

// What the wizard throws from its handlers when the user has confirmed Cancel.
struct StopRequested : std::exception
{
};

// Blocks of text and of random bytes, so that deflate stores some and compresses others.
std::string mixedBytes(std::size_t size, unsigned seed = 3);

// Builds zipPath with zip and traditional encryption under a password that is not the archive password. zip's
// encryption header is random and a wrong password passes its check once in 256 times; the archive is made again
// until the archive password fails that check, as it nearly always does.
void makeZipWithWrongPassword(const std::string& zipPath, const ArchiveFiles& files);

// Every path below root, relative to it with "/" separators, sorted.
std::vector<std::string> tree(const std::string& root);

// The paths of tree(root) that are the engine's temporary files (".<name>.kestrun-XXXXXX").
std::vector<std::string> temporaryFiles(const std::string& root);

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // Runs UnzipFile and returns the kestrun::Exception's message ("" when it succeeded).
    std::string unzip(const std::string& path);
    // Every file of files holds its content below the base folder, every "x/" is a folder there.
    void expectUnpacked(const ArchiveFiles& files);

    TempDir dir;
    std::string base = dir / "VELOR07";
    std::string archive = base + "/main.zip";
    archive::TZipMaster zip;
};

} // namespace kestrun::test
