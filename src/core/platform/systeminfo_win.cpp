// The machine and the temporary folder on Windows
#include "core/platform/SystemInfo.h"

#include "core/platform/SystemFunction.h"
#include "core/platform/WideText.h"

#include <windows.h>

namespace kestrun::platform {

namespace {

// An export of ntdll: RtlGetVersion tells the true version whatever the manifest declares, and wine_get_version
// exists only where Wine runs the program.
template <typename Function> Function ntdllFunction(const char* name)
{
    return systemFunction<Function>(L"ntdll.dll", name);
}

} // namespace

std::string systemDescription()
{
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersion = const char*(CDECL*)();
    std::string text = "Windows";
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (const auto getVersion = ntdllFunction<GetVersion>("RtlGetVersion"); getVersion && getVersion(&version) == 0)
        text += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
                std::to_string(version.dwBuildNumber);
    SYSTEM_INFO system = {};
    GetNativeSystemInfo(&system);
    text += system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " x64"
            : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " arm64"
                                                                            : " x86";
    if (const auto wineVersion = ntdllFunction<WineVersion>("wine_get_version"))
        text += std::string(" under Wine ") + wineVersion();
    return text;
}

std::string temporaryFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    std::string result = length > 0 && length <= MAX_PATH ? narrow(std::wstring_view(folder, length)) : "C:\\";
    if (result.back() != '\\' && result.back() != '/')
        result += '\\';
    return result;
}

} // namespace kestrun::platform
