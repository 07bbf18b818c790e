// Setup.exe run unattended under Wine
#include "support/SetupUnderWine.h"

#include "support/TempDir.h"

#include <cstdlib>

namespace kestrun::test {

namespace {

// Turns the unattended answers into a command line for Setup.exe, runs it under Wine and returns
// the exit code with both output streams. The environment supplies the program's path and the Wine
// prefix, and an unset variable counts as empty text. The streams go through files in a temporary
// folder that lasts until they have been read.
std::string withoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

} // namespace

std::string wineSetup()
{
    const char* setup = std::getenv("KESTRUN_WINE_SETUP");
    return setup ? setup : "";
}

std::string wineDriveC()
{
    const char* prefix = std::getenv("WINEPREFIX");
    return std::string(prefix ? prefix : "") + "/drive_c";
}

Outcome runSetupUnderWine(const std::string& setup, const wizard::UnattendedAnswers& answers)
{
    std::string arguments = " /unattended";
    if (answers.drive)
        arguments += std::string(" /drive=") + *answers.drive;
    if (answers.proxyServer)
        arguments += " " + shellQuote("/proxy=" + *answers.proxyServer + ":" + std::to_string(answers.proxyPort));
    if (answers.noProxy)
        arguments += " /no-proxy";
    arguments += answers.installData ? " /data=install" : " /data=none";
    if (answers.dataFolder)
        arguments += " " + shellQuote("/data-folder=" + *answers.dataFolder);
    if (answers.replaceData)
        arguments += " /replace-data";
    if (answers.repair)
        arguments += " /repair";
    const TempDir streams;
    // After 300 seconds timeout ends the run, and kills it 10 seconds later if it is still there.
    // WINEDEBUG=-all keeps Wine's debug messages out of the error stream.
    const std::string command = "WINEDEBUG=-all timeout --kill-after=10 300 wine " + shellQuote(setup) + arguments +
                                " </dev/null >" + shellQuote(streams / "out") + " 2>" + shellQuote(streams / "err");
    const int code = runCommand(command);
    return {code, withoutCarriageReturns(readFile(streams / "out")), withoutCarriageReturns(readFile(streams / "err"))};
}

} // namespace kestrun::test
