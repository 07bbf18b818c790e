// A fetch of the work steps that a network cuts short: tried again and continued, the view told of each try, the
// bar going on from where the file stood, and Cancel answered during the pause before a try
#include "RecordingView.h"
#include "core/common/Log.h"
#include "net/ResumeTestSupport.h"
#include "support/InstallFixture.h"
#include "support/ScriptedHttpServer.h"
#include "support/UnattendedRun.h"
#include "wizard/TfrmMain.h"
#include "wizard/Unattended.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;

namespace {

const std::string engine = test::patternedBytes(100000);
const std::string tag = "ETag: \"e1\"\r\n";
const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// The engine's fetch cut after 30000 bytes, then the replies that follow; main.zip is not found, which ends the step.
struct CutEngine
{
    explicit CutEngine(std::vector<test::ScriptedReply> then)
        : server(replies(std::move(then))), base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str())
    {
    }
    static std::vector<test::ScriptedReply> replies(std::vector<test::ScriptedReply> then)
    {
        then.insert(then.begin(), test::fileReply(engine, tag, true, 30000));
        return then;
    }

    test::InstallFixture machine; // drive C and the desktop; its static server is not asked
    test::ScriptedHttpServer server;
    test::ScopedEnv base;
};

} // namespace

TEST(RetrySteps, ACutFetchGoesOnFromWhereTheFileStoodAndTheViewHearsOfTheTry)
{
    CutEngine network({test::fileReply(engine, tag, true), {notFound}});
    test::RecordingView view;
    TfrmMain form(view);
    std::vector<int> positions;
    form.IdHTTP.OnWork = [&](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
        form.IdHTTPWork(sender, mode, count);
        positions.push_back(form.barPosition());
    };
    form.FormCreate();
    for (int click = 0; click < 3; ++click)
        form.btNEXTClick();

    EXPECT_EQ(view.errors, std::vector<std::string>{"HTTP/1.1 404 Not Found"});
    EXPECT_TRUE(test::readFile(network.machine.installed("DelZip179.dll")) == engine);
    ASSERT_EQ(view.retries.size(), 1u);
    EXPECT_EQ(view.retries[0].file, "DelZip179.dll");
    EXPECT_EQ(view.retries[0].attempt, 2);
    EXPECT_EQ(view.retries[0].attempts, 6);
    EXPECT_EQ(view.retries[0].barPosition, 30000); // the pause keeps the bar where the file stood
    // the bar counts up to the cut, then on from there to the whole file, never back
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100000);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    std::vector<int> percents;
    for (const auto& work : view.work)
        percents.push_back(work.percent);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST(RetrySteps, ACancelConfirmedDuringThePauseStopsTheStepAtOnce)
{
    CutEngine network({{"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"}});
    test::RecordingView view;
    TfrmMain form(view);
    // a pause long enough that only the stop can end the test in time
    form.IdHTTP.Retry.waitScale = 1;
    form.IdHTTP.Retry.firstWait = std::chrono::minutes(1);
    view.answer = [](const std::string&) { return true; };
    view.onProcessMessages = [&] {
        if (!view.retries.empty() && view.retries.back().attempt == 3 && form.cancelVisible())
            form.btCANCELClick();
    };
    form.FormCreate();
    for (int click = 0; click < 3; ++click)
        form.btNEXTClick();

    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_TRUE(view.errors.empty()); // a stop shows no box
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(network.server.connectionCount(), 2u); // the cut and the 503; no try after the stop
    // what arrived stays for the next run
    EXPECT_EQ(fs::file_size(network.machine.installed("DelZip179.dll.part")), 30000u);
    EXPECT_TRUE(fs::exists(network.machine.installed("DelZip179.dll.part.resume")));
    EXPECT_FALSE(fs::exists(network.machine.installed("DelZip179.dll")));
}

TEST(RetrySteps, TheUnattendedModePrintsALinePerTryAndItsPercentagesGoOn)
{
    CutEngine network({{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 0\r\nContent-Length: 0\r\n\r\n"},
                       test::fileReply(engine, tag, true),
                       {notFound}});
    const std::string logFile = network.machine.dir / "setup.log";
    ASSERT_TRUE(log::open(logFile));
    const test::Outcome run = test::unattended();
    EXPECT_EQ(run.exitCode, kExitNotFinished);
    log::close();
    EXPECT_EQ(run.err, "HTTP/1.1 404 Not Found\n");
    // the helpdesk sees each try, its pause, what was asked for and what came back
    const std::string logged = test::readFile(logFile);
    for (const std::string& line : std::vector<std::string>{
             "Download DelZip179.dll: try 1 failed after 30000 bytes: Connection Closed Gracefully.",
             "Download DelZip179.dll: try 2 failed after 30000 bytes: HTTP/1.1 503 Service Unavailable",
             "Download DelZip179.dll: waiting ",
             "Download DelZip179.dll: try 3 of " + network.server.baseUrl() + "DelZip179.dll, bytes 30000- if \"e1\"",
             "Answer: HTTP/1.1 206 Partial Content", "Download DelZip179.dll: Content-Range bytes 30000-99999/100000",
             "Download DelZip179.dll: 100000 bytes in "})
        EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
    const std::string& printed = run.out;
    const auto first = printed.find("Opnieuw proberen (2/6): DelZip179.dll\n");
    const auto second = printed.find("Opnieuw proberen (3/6): DelZip179.dll\n");
    ASSERT_NE(first, std::string::npos) << printed;
    ASSERT_NE(second, std::string::npos) << printed;
    EXPECT_NE(printed.find("Downloaden DelZip179.dll: 30%\n"), std::string::npos) << printed;
    // after the tries the file goes on from 30 %, never from 0 again
    EXPECT_EQ(printed.find("Downloaden DelZip179.dll: 0%\n", first), std::string::npos) << printed;
    EXPECT_NE(printed.find("Downloaden DelZip179.dll: 100%\n", second), std::string::npos) << printed;
}
