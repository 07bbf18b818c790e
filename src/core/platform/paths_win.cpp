// Paths on Windows: the wizard's Windows form is the native form
#include "core/platform/Paths.h"

#include "core/platform/WideText.h"

#include <windows.h>

namespace kestrun::platform {

std::string toNative(std::string_view path)
{
    return std::string(path);
}

std::string toWindowsForm(std::string_view nativePath)
{
    return std::string(nativePath);
}

std::string executablePath()
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            return {};
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    return narrow(program);
}

std::string executableFolder()
{
    const std::string program = executablePath();
    return program.substr(0, program.empty() ? 0 : program.find_last_of("\\/"));
}

} // namespace kestrun::platform
