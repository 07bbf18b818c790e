// Functions of the system's libraries that not every Windows version (or Wine) exports, looked up by name; Windows
// only
#pragma once

namespace kestrun::platform {

// The address of the export name of the already loaded module (GetProcAddress); nullptr where the module has none.
void* systemExport(const wchar_t* module, const char* name);

// The export name of the already loaded module, as a Function; nullptr where the module has none.
template <typename Function> Function systemFunction(const wchar_t* module, const char* name)
{
    return reinterpret_cast<Function>(systemExport(module, name));
}

} // namespace kestrun::platform
