// The download's local file on Windows: not shared while open, sized through its handle, cut back on early ends;
// a side file another program holds
#include "core/net/DownloadFile.h"
#include "core/net/FileStream.h"

#include "core/net/PartialDownload.h"
#include "net/NetTestSupport.h"
#include "support/FileHolder.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

using namespace kestrun;
using namespace kestrun::test;

namespace {

// What another program gets when it opens the file for reading, sharing everything: 0 when it may.
DWORD otherOpenError(const std::string& path)
{
    const HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(other);
    return 0;
}

} // namespace

TEST(DownloadFileStream, NotSharedWhileOpen)
{
    TempDir dir;
    writeFile(dir / "main.zip", "an earlier file of that name");
    {
        net::TFileStream file(dir / "main.zip");
        EXPECT_EQ(otherOpenError(dir / "main.zip"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        file.write("new", 3);
    }
    EXPECT_EQ(otherOpenError(dir / "main.zip"), 0u);
    EXPECT_EQ(readFile(dir / "main.zip"), "new");
}

TEST(DownloadFileStream, SizedThroughItsHandleAndCutBackToTheBytesWritten)
{
    TempDir dir;
    {
        net::TFileStream file(dir / "main.zip");
        ASSERT_TRUE(file.setSize(1 << 20));
        EXPECT_EQ(std::filesystem::file_size(dir / "main.zip"), 1u << 20);
        file.write("abc", 3);
        EXPECT_EQ(file.position(), 3u);
    } // closed before the announced length arrived
    EXPECT_EQ(readFile(dir / "main.zip"), "abc");
}

TEST(DownloadFileStream, ASizeTheDiskCannotHoldFailsAtOnceWithTheSystemsText)
{
    // Wine's disks take any size up to the file system's limit without using space, so a size past that limit
    // stands in for one past the free space here
    const std::int64_t huge = std::int64_t{1} << 50;
    const std::string announced = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) + "\r\n\r\nabc";
    ScriptedHttpServer server({{announced, ScriptedReply::End::Hold}});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    TempDir dir;
    std::string message;
    {
        net::TFileStream file(dir / "probe.bin");
        try {
            file.setSize(static_cast<std::uint64_t>(huge));
            ADD_FAILURE() << "the size was taken";
        } catch (const Exception& error) {
            message = error.message();
        }
    }
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "Stream write error");
    EXPECT_EQ(std::filesystem::file_size(dir / "probe.bin"), 0u);

    net::TIdHTTP http;
    http.ReadTimeout = 5000;
    WorkRecorder recorder(http);
    expectFailure<Exception>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); }, message);
    EXPECT_EQ(recorder.events(), "B0 E "); // the announced length wraps to 0 in the 32-bit event
    EXPECT_EQ(std::filesystem::file_size(dir / "main.zip.part"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "main.zip"));
}

// A side file that another program (a virus scanner) holds can be neither read nor replaced: the file starts over and
// arrives whole without one.
TEST(DownloadFileStream, ASideFileAnotherProgramHoldsStartsTheFileOver)
{
    const std::string file(100000, 'f');
    ScriptedHttpServer server({fileReply(file, "ETag: \"v1\"\r\n", true)});
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    TempDir dir;
    writeFile(dir / "main.zip.part", file.substr(0, 30000));
    writeFile(dir / "main.zip.part.resume",
              net::formatResumeInfo({server.baseUrl() + "main.zip", "\"v1\"", file.size()}));
    FileHolder holder(dir / "main.zip.part.resume");
    net::TIdHTTP http;
    DownloadFile(http, "main.zip", dir / "main.zip");
    EXPECT_TRUE(readFile(dir / "main.zip") == file);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos) << requests[0];
}
