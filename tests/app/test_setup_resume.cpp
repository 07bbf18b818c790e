// The real Setup program, unattended, killed in the middle of a file: the next run asks for the rest of it with
// Range and If-Range and installs
#include "net/ResumeTestSupport.h"
#include "support/ChildProcess.h"
#include "support/InstallFixture.h"
#include "support/ScriptedHttpServer.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrun::test;

TEST(SetupAcrossRuns, AKilledRunLeavesAPartialFileThatTheNextRunContinues)
{
    InstallFixture machine; // drive C, the desktop and the archives; its own server is not asked
    writeFile(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT", "shop");
    const std::string engine = patternedBytes(200000);
    const std::string tag = "ETag: \"engine-7\"\r\n";
    ScriptedHttpServer server({
        // the first run: the engine stops coming after 50000 bytes, and the program is killed
        fileReply(engine, tag, true, 50000, ScriptedReply::End::Hold),
        // the next run
        fileReply(engine, tag, true),
        fileReply(readFile(machine.served("main.zip")), "", true),
        fileReply(readFile(machine.served("upgrade.zip")), "", true),
    });
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    const std::vector<std::string> command{KESTRUN_SETUP_PROGRAM, "--unattended", "--drive", "C", "--data", "none",
                                           "--data-folder",       "C:\\SHOP"};
    const std::string part = machine.installed("DelZip179.dll.part");
    {
        ChildProcess firstRun(command, machine.dir / "first-run.log");
        for (int i = 0; i < 1000 && !(fs::exists(part) && fs::file_size(part) == 50000); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fs::file_size(part), 50000u) << readFile(machine.dir / "first-run.log");
        ::kill(firstRun.pid(), SIGKILL);
    }
    EXPECT_TRUE(fs::exists(machine.installed("DelZip179.dll.part.resume")));
    EXPECT_FALSE(fs::exists(machine.installed("DelZip179.dll")));

    std::string line;
    for (const std::string& argument : command)
        line += shellQuote(argument) + " ";
    EXPECT_EQ(runCommand(line + ">" + shellQuote(machine.dir / "next-run.log") + " 2>&1"), 0)
        << readFile(machine.dir / "next-run.log");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(requests[0], requestBytes("/velor07/DelZip179.dll", host));
    EXPECT_EQ(requests[1], rangeRequestBytes("/velor07/DelZip179.dll", host, 50000, "\"engine-7\""));
    EXPECT_TRUE(readFile(machine.installed("DelZip179.dll")) == engine);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(machine.installed("DelZip179.dll.part.resume")));
    EXPECT_EQ(readFile(machine.installed("common.txt")), "new");
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
}
