// Another program holding a file open without sharing
#include "support/FileHolder.h"

#include "core/platform/Paths.h"
#include "core/platform/WideText.h"
#include "support/TempDir.h"

#include <filesystem>
#include <stdexcept>

namespace kestrun::test {

namespace {

constexpr DWORD kWaitMs = 15000; // hold_file tries a held file again for up to 10 s

} // namespace

FileHolder::FileHolder(const std::string& path)
{
    const std::string program = platform::executableFolder() + "\\..\\windows\\hold_file.exe";
    std::wstring command = platform::widen("\"" + program + "\" \"" + path + "\" \"" + m_signals.path() + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process))
        throw std::runtime_error("cannot start " + program);
    for (DWORD waited = 0; waited < kWaitMs && !std::filesystem::exists(platform::widen(m_signals / "held")) &&
                           WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
         waited += 20)
        Sleep(20);
    if (!holding()) {
        std::error_code ignored;
        const std::string why = std::filesystem::exists(platform::widen(m_signals / "failed"), ignored)
                                    ? " (error " + readFile(m_signals / "failed") + ")"
                                    : "";
        throw std::runtime_error("hold_file.exe does not hold " + path + why);
    }
}

FileHolder::~FileHolder()
{
    release();
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

bool FileHolder::holding() const
{
    return std::filesystem::exists(platform::widen(m_signals / "held")) &&
           WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

void FileHolder::release()
{
    writeFile(m_signals / "release", "");
    WaitForSingleObject(m_process.hProcess, kWaitMs);
}

} // namespace kestrun::test
