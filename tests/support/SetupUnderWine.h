// Setup.exe itself, run unattended under Wine, in place of the wizard in the test's own process: the Linux tests
// start the servers, the Windows program installs from them into the Wine prefix's drive C
#pragma once

#include "support/UnattendedRun.h"

#include <string>

namespace kestrun::test {

// The Setup.exe that KESTRUN_WINE_SETUP names (Linux path); empty when the wizard runs in the test's process.
std::string wineSetup();

// The native path of drive C of the Wine prefix that WINEPREFIX names.
std::string wineDriveC();

// Runs setup unattended under Wine with the answers on its command line in the Windows spelling (drive, data, data
// folder, proxy, no proxy, replace data, repair), bounded in time; its two streams with line ends as "\n".
Outcome runSetupUnderWine(const std::string& setup, const wizard::UnattendedAnswers& answers);

} // namespace kestrun::test
