// The bottom panel of the wizard window: button face with an etched line along its top edge
#pragma once

#include <windows.h>

namespace kestrun::win32 {

// Registers the panel's window class (once) and returns its name.
const wchar_t* speedBarClass();

} // namespace kestrun::win32
