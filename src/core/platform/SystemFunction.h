// Functions of the system's libraries that not every Windows version (or Wine) exports, looked up by name; Windows
// only
#pragma once

#include <windows.h>

namespace kestrun::platform {

// The export name of the already loaded module, as a Function; nullptr where the module has none.
template <typename Function> Function systemFunction(const wchar_t* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name))) : nullptr;
}

} // namespace kestrun::platform
