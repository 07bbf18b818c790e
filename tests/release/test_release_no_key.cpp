// The wizard as built by default, with no release key: no manifest is asked for, the fetches are those of before
#include "core/common/Settings.h"
#include "support/InstallFixture.h"
#include "support/TinyProxy.h"
#include "wizard/Unattended.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace kestrun;
using namespace kestrun::wizard;

TEST(ReleaseNoKey, NoManifestIsFetchedAndNothingIsChecked)
{
    EXPECT_EQ(releaseKey(), "");
    test::InstallFixture machine;
    test::writeFile(machine.served("release.manifest"), "not even a manifest");
    test::TinyProxy proxy;
    UnattendedAnswers answers;
    answers.proxyServer = "127.0.0.1";
    answers.proxyPort = proxy.port();
    std::ostringstream out, err;
    EXPECT_EQ(runUnattended(answers, out, err), kExitFinished) << err.str();
    std::vector<std::string> fetched;
    const std::string log = proxy.log();
    // the request lines "GET http://127.0.0.1:<port>/velor07/<name> HTTP/1.1" in tinyproxy's log
    const std::string folder = "/velor07/";
    for (std::size_t at = log.find("GET http://"); at != std::string::npos; at = log.find("GET http://", at + 1)) {
        const std::size_t name = log.find(folder, at) + folder.size();
        fetched.push_back(log.substr(name, log.find(' ', name) - name));
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"DelZip179.dll", "main.zip", "upgrade.zip", "data.zip"})) << log;
}
