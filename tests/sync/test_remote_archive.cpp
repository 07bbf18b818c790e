// Reading an archive's directory from the end of the file on a real nginx: what a server's end record claims does not
// decide how much is read
#include "core/net/TIdHTTP.h"
#include "core/sync/RemoteArchive.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace kestrun;

namespace {

void put32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

// An end of central directory record (no comment) for count entries in size bytes at offset.
std::string endRecord(std::uint32_t count, std::uint32_t size, std::uint32_t offset)
{
    std::string record;
    put32(record, 0x06054b50);
    put32(record, 0);                     // this disk, the directory's disk
    put32(record, count | count << 16);   // entries on this disk, entries in all
    put32(record, size);
    put32(record, offset);
    record += std::string(2, '\0');       // comment length
    return record;
}

} // namespace

TEST(RemoteArchive, ADirectoryLargerThanAnInstallationHoldsIsRefusedUnread)
{
    test::TempDir www;
    std::filesystem::create_directories(www / "velor07");
    const std::uint32_t offset = 1 << 20;
    const auto size = static_cast<std::uint32_t>(sync::kMaxDirectoryTail + 1);
    {
        // a sparse file: the zeros before the end record are never read
        std::ofstream file(www / "velor07/main.zip", std::ios::binary);
        file.seekp(std::streamoff{offset} + size);
        const std::string record = endRecord(1000, size, offset);
        file.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    test::NginxServer server(www.path());
    net::TIdHTTP http;
    const sync::RemoteArchive remote =
        sync::readRemoteDirectory(http, server.baseUrl() + "velor07/main.zip", sync::kFirstTail);

    EXPECT_EQ(remote.directory.error,
              "Central directory larger than an installation may hold: " + std::to_string(size + 22) +
                  " bytes of the file's end"); // its end record included
    EXPECT_EQ(remote.requests, 1);
    std::uint64_t sent = 0;
    for (const auto& answer : server.answers(1))
        sent += answer.bodyBytes;
    EXPECT_EQ(sent, sync::kFirstTail);
}
