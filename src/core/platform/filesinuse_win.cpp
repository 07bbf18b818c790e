// Files in use on Windows: an open without sharing finds them, the Restart Manager names the programs that hold them
#include "core/platform/FilesInUse.h"

#include "core/platform/WideText.h"

#include <algorithm>
#include <windows.h>

#include <restartmanager.h>

namespace kestrun::platform {

namespace {

// True when another process holds the file. The open for writing meets any other handle on the file and the image
// of a running program; a read-only file is tried for reading, which still meets every other handle.
bool heldOpen(const std::wstring& path)
{
    for (const DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
        const HANDLE file =
            CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return false;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return true;
        if (error != ERROR_ACCESS_DENIED)
            return false; // missing, or no file: nothing holds it
    }
    return false;
}

// The name the user knows a process by: its application name, else its program file's name; empty when neither
// can be read.
std::string programName(const RM_PROCESS_INFO& process)
{
    if (process.strAppName[0])
        return narrow(process.strAppName);
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.Process.dwProcessId);
    if (!handle)
        return {};
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(handle, 0, image, &length);
    CloseHandle(handle);
    if (!named)
        return {};
    const std::wstring path(image, length);
    return narrow(path.substr(path.find_last_of(L"\\/") + 1));
}

// The programs the Restart Manager finds holding any of files, each named once; none when it cannot tell.
std::vector<std::string> programsHolding(const std::vector<std::wstring>& files)
{
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    std::vector<LPCWSTR> names;
    for (const std::wstring& file : files)
        names.push_back(file.c_str());
    std::vector<RM_PROCESS_INFO> processes;
    if (RmRegisterResources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) ==
        ERROR_SUCCESS) {
        UINT needed = 0;
        UINT count = 0;
        DWORD reasons = 0;
        DWORD result = ERROR_MORE_DATA;
        // the list may grow between the call that sizes it and the one that fills it
        for (int attempt = 0; attempt < 3 && result == ERROR_MORE_DATA; ++attempt) {
            processes.resize(needed);
            count = needed;
            result = RmGetList(session, &needed, &count, processes.empty() ? nullptr : processes.data(), &reasons);
        }
        processes.resize(result == ERROR_SUCCESS ? std::min<std::size_t>(count, processes.size()) : 0);
    }
    RmEndSession(session);
    std::vector<std::string> programs;
    for (const RM_PROCESS_INFO& process : processes) {
        const std::string name = programName(process);
        if (!name.empty() && std::find(programs.begin(), programs.end(), name) == programs.end())
            programs.push_back(name);
    }
    return programs;
}

std::wstring backslashed(const std::string& path)
{
    std::wstring wide = widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

} // namespace

bool filesCanBeInUse()
{
    return true;
}

FilesInUse filesInUse(const std::vector<std::string>& nativePaths)
{
    FilesInUse found;
    std::vector<std::wstring> held;
    for (const std::string& path : nativePaths) {
        std::wstring wide = backslashed(path);
        if (heldOpen(wide)) {
            found.files.push_back(path);
            held.push_back(std::move(wide));
        }
    }
    if (!held.empty())
        found.programs = programsHolding(held);
    return found;
}

} // namespace kestrun::platform
