// Name matching on Windows: the file system itself ignores case, so paths are only joined
#include "core/platform/NameMatching.h"

namespace kestrun::platform {

namespace {

bool isDelimiter(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string resolveBelow(std::string_view nativeBase, std::string_view relativePath)
{
    std::string result(nativeBase);
    while (!result.empty() && isDelimiter(result.back()))
        result.pop_back();
    std::size_t start = 0;
    while (start < relativePath.size() && isDelimiter(relativePath[start]))
        ++start;
    result += '/';
    for (char c : relativePath.substr(start))
        result += c == '\\' ? '/' : c;
    return result;
}

struct NameResolver::Folders
{
};

NameResolver::NameResolver(std::string nativeBase) : m_base(std::move(nativeBase))
{
}

NameResolver::~NameResolver() = default;

std::string NameResolver::resolve(std::string_view relativePath)
{
    return std::string(relativePath);
}

} // namespace kestrun::platform
