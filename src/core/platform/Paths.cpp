// Path helpers shared by every platform
#include "core/platform/Paths.h"

namespace kestrun::platform {

bool isPathDelimiter(char c)
{
    return c == '\\' || c == '/';
}

std::string includeTrailingPathDelimiter(std::string_view path)
{
    std::string result(path);
    if (result.empty() || !isPathDelimiter(result.back()))
        result += '\\';
    return result;
}

std::string extractFilePath(std::string_view path)
{
    const auto at = path.find_last_of("\\/:");
    if (at == std::string_view::npos)
        return {};
    return std::string(path.substr(0, at + 1));
}

} // namespace kestrun::platform
