// Exports of the system's libraries looked up by name
#include "core/platform/SystemFunction.h"

#include <windows.h>

namespace kestrun::platform {

void* systemExport(const wchar_t* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded ? reinterpret_cast<void*>(GetProcAddress(loaded, name)) : nullptr;
}

} // namespace kestrun::platform
