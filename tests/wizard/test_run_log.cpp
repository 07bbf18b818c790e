// What the wizard adds for support: the Proxy page filled with the system's proxy, the proxy login question through
// the view, and every box with its answer, the pages and the outcome in the run's log
#include "RecordingView.h"
#include "core/common/Log.h"
#include "core/common/Settings.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "wizard/TfrmMain.h"

#include <gtest/gtest.h>

using namespace kestrun;
using namespace kestrun::wizard;
using test::RecordingView;

namespace {

class RunLog : public ::testing::Test
{
protected:
    RunLog()
    {
        log::open(dir / "run.log");
        form.SystemProxyLookup = [this](const std::string& address) {
            lookedUp = address;
            return systemProxy;
        };
        form.FormCreate();
    }
    ~RunLog() override
    {
        log::close();
    }
    std::string logText() const
    {
        return test::readFile(dir / "run.log");
    }

    test::TempDir dir;
    test::ScopedEnv home{"HOME", dir.path().c_str()}; // drive C, where a step makes its folder, when Wine has none
    RecordingView view;
    TfrmMain form{view};
    net::SystemProxy systemProxy{"", 0, "no http_proxy or HTTP_PROXY in the environment"};
    std::string lookedUp;
};

} // namespace

// The Proxy page opens with the system's proxy; the step uses what the page holds when Next is clicked.
TEST_F(RunLog, TheProxyPageOpensWithTheSystemsProxyWhichTheStepThenUses)
{
    const std::uint16_t port = test::unusedLoopbackPort(); // nothing listens: the fetch fails at once
    systemProxy = {"127.0.0.1", port, "the environment variable http_proxy"};
    form.btNEXTClick();
    EXPECT_FALSE(view.fields.proxyUse); // not before the Proxy page is reached
    form.btNEXTClick();
    ASSERT_EQ(form.activePage(), ProxySettings);
    EXPECT_EQ(lookedUp, downloadBaseAddress());
    EXPECT_TRUE(view.fields.proxyUse);
    EXPECT_EQ(view.fields.proxyServer, "127.0.0.1");
    EXPECT_EQ(view.fields.proxyPortText, std::to_string(port));

    form.btNEXTClick(); // the real step, through the proposed proxy, which refuses the connection
    EXPECT_EQ(form.IdHTTP.ProxyParams.ProxyServer, "127.0.0.1");
    EXPECT_EQ(form.IdHTTP.ProxyParams.ProxyPort, port);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], "Socket Error # 10061\r\nConnection refused.");
    const std::string log = logText();
    for (const std::string& line :
         {"System proxy for " + downloadBaseAddress() + ": 127.0.0.1:" + std::to_string(port) +
              " (from the environment variable http_proxy); the Proxy page proposes it",
          "Proxy: 127.0.0.1:" + std::to_string(port) + ", the system's (from the environment variable http_proxy)",
          std::string("Install folder: C:\\VELOR07\\ ("), std::string("Page InstallMain"),
          "Error box: Socket Error # 10061\n" + std::string(24, ' ') + "Connection refused.",
          std::string("Outcome: the installation is not finished")})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

TEST_F(RunLog, WithoutASystemProxyThePageStaysAsItWasAndTheLogSaysWhy)
{
    form.btNEXTClick();
    form.btNEXTClick();
    EXPECT_FALSE(view.fields.proxyUse);
    EXPECT_EQ(view.fields.proxyServer, "");
    EXPECT_NE(logText().find("none (no http_proxy or HTTP_PROXY in the environment)"), std::string::npos);
}

TEST_F(RunLog, EveryQuestionWithItsAnswerAndEveryErrorBox)
{
    bool yes = false;
    view.answer = [&](const std::string&) { return yes; };
    form.btCANCELClick();
    yes = true;
    form.btCANCELClick();
    form.AbortRouting("HTTP/1.1 404 Not Found");
    const std::string question =
        "Question: De installatie is niet voltooid.\n" + std::string(24, ' ') + "Bent u zeker ?\n";
    const std::string log = logText();
    const std::size_t first = log.find(question);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Answered No", first), std::string::npos) << log;
    const std::size_t second = log.find(question, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("Answered Yes", second), std::string::npos) << log;
    EXPECT_NE(log.find("Page Abort", second), std::string::npos) << log;
    EXPECT_NE(log.find("Error box: HTTP/1.1 404 Not Found"), std::string::npos) << log;
}

// The client's login question reaches the view with the proxy's name; a refusal asks again with the name given.
TEST_F(RunLog, TheProxyLoginQuestionGoesThroughTheViewAndNeverLogsThePassword)
{
    form.IdHTTP.ProxyParams.ProxyServer = "proxy.lan";
    form.IdHTTP.ProxyParams.ProxyPort = 3128;
    view.proxyLogin = [](const ProxyLoginQuestion& question) {
        return question.refused ? std::optional<wizard::ProxyCredentials>()
                                : wizard::ProxyCredentials{"ann", SecretText("s3cret")};
    };
    const auto given = form.IdHTTP.OnProxyAuthorization(form.IdHTTP, false);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->password.view(), "s3cret");
    EXPECT_FALSE(form.IdHTTP.OnProxyAuthorization(form.IdHTTP, true));
    ASSERT_EQ(view.proxyLogins.size(), 2u);
    EXPECT_EQ(view.proxyLogins[0].proxy, "proxy.lan:3128");
    EXPECT_EQ(view.proxyLogins[0].user, "");
    EXPECT_FALSE(view.proxyLogins[0].refused);
    EXPECT_EQ(view.proxyLogins[1].user, "ann");
    EXPECT_TRUE(view.proxyLogins[1].refused);
    const std::string log = logText();
    EXPECT_NE(log.find("Proxy login given for the user ann"), std::string::npos) << log;
    EXPECT_NE(log.find("Proxy login asked for proxy.lan:3128, the last one refused"), std::string::npos) << log;
    EXPECT_NE(log.find("Proxy login cancelled"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}
