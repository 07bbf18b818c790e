// Shell commands of the tests run by the Linux shell beside Wine: start /unix runs the script detached, so the
// script leaves its exit status in a file that is polled for
#include "support/WineShell.h"

#include "core/platform/WideText.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <windows.h>

namespace kestrun::test {

std::string wineUnixPath(const std::string& windowsPath)
{
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    static const auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return windowsPath;
    char* unixPath = convert(platform::widen(windowsPath).c_str());
    if (!unixPath)
        return windowsPath;
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

int runUnixShell(const std::string& command, std::string* output)
{
    const TempDir work;
    const std::string status = wineUnixPath(work / "status");
    const std::string out = output ? wineUnixPath(work / "output") : "/dev/null";
    writeFile(work / "run.sh", "exec </dev/null\n(\n" + command + "\n) >" + shellQuote(out) +
                                   " 2>/dev/null\necho $? >" + shellQuote(status + ".part") + "\nmv " +
                                   shellQuote(status + ".part") + " " + shellQuote(status) + "\n");
    // start passes its arguments on as they are, quotes included: the script's path must hold no blank
    const std::string start = "start /unix /bin/sh " + wineUnixPath(work / "run.sh");
    // start now and then fails to find /bin/sh ("File not found.") while another Wine program of the same prefix
    // reads its drives; a second try finds it
    int started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        started = std::system(start.c_str());
    }
    if (started != 0)
        return -1;
    for (int waited = 0; waited < 6000 && !std::filesystem::exists(work / "status"); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string code = readFile(work / "status");
    if (code.empty())
        return -1;
    if (output)
        *output = readFile(work / "output");
    return std::atoi(code.c_str());
}

} // namespace kestrun::test
