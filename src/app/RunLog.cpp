// The run's log as the program starts it
#include "app/RunLog.h"

#include "core/common/Log.h"
#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/platform/SystemInfo.h"

#include <chrono>

namespace kestrun::app {

namespace {

constexpr int kMaxNameTries = 100;

bool openDefaultLog()
{
    std::tm local{};
    log::localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), local);
    const std::string name = defaultLogName(local);
    const std::string folder = platform::temporaryFolder();
    const std::string stem = name.substr(0, name.size() - 4);
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt)
        if (log::openNew(folder + (attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ".log")))
            return true;
    return false;
}

} // namespace

std::string defaultLogName(const std::tm& local)
{
    return "Kestrun07-Setup-" + log::fileStamp(local) + ".log";
}

bool startRunLog(const std::optional<std::string>& logFile, const std::string& mode)
{
    if (!(logFile ? log::open(*logFile) : openDefaultLog()))
        return false;
    log::write("Kestrun 07 Setup " + programVersion() + ", " + mode);
    log::write("Build: download address " + builtInDownloadBaseAddress() +
               ", release key built in: " + (releaseKeyBuiltIn() ? "yes" : "no"));
    const std::string address = downloadBaseAddress();
    if (address != builtInDownloadBaseAddress())
        log::write("Download address " + address + " (from the environment variable KESTRUN_DOWNLOAD_BASE)");
    log::write("System: " + platform::systemDescription());
    return true;
}

std::string endRunLog(int exitCode)
{
    log::write("End of the run, exit code " + std::to_string(exitCode));
    const std::string path = log::path();
    log::close();
    return path;
}

} // namespace kestrun::app
