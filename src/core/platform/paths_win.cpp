// Paths on Windows: the wizard's Windows form is the native form
#include "core/platform/Paths.h"

namespace kestrun::platform {

std::string toNative(std::string_view path)
{
    return std::string(path);
}

std::string toWindowsForm(std::string_view nativePath)
{
    return std::string(nativePath);
}

} // namespace kestrun::platform
