// Message formatting
#include "core/common/Format.h"

namespace kestrun {

namespace {

std::string replaceFirst(std::string_view pattern, std::string_view placeholder, std::string_view value)
{
    const auto at = pattern.find(placeholder);
    if (at == std::string_view::npos)
        return std::string(pattern);
    std::string result(pattern.substr(0, at));
    result += value;
    result += pattern.substr(at + placeholder.size());
    return result;
}

} // namespace

std::string formatCodeText(long long code, std::string_view text)
{
    std::string result = std::to_string(code);
    result += ": ";
    result += text;
    return result;
}

std::string formatString(std::string_view pattern, std::string_view value)
{
    return replaceFirst(pattern, "%s", value);
}

std::string formatNumber(std::string_view pattern, long long value)
{
    return replaceFirst(pattern, "%d", std::to_string(value));
}

std::string withLineFeeds(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            result += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            result += '\n';
    }
    return result;
}

} // namespace kestrun
