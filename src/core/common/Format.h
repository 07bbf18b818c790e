// Message formatting: the "%d: %s" tail of the wizard's error messages and "%s"/"%d" placeholders
#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// "%d: %s" with code and text, e.g. "404: HTTP/1.1 404 Not Found".
std::string formatCodeText(long long code, std::string_view text);

// Replaces the first "%s" of pattern by value; the pattern is returned unchanged when it holds none.
// The value is inserted literally: a "%" inside it is never read as a placeholder.
std::string formatString(std::string_view pattern, std::string_view value);

// Replaces the first "%d" of pattern by the decimal form of value.
std::string formatNumber(std::string_view pattern, long long value);

// Message texts break lines with CR (the Cancel question), CR LF (socket errors) or LF: the text with every one of
// them as a single LF, as a terminal or a toolkit label wants it.
std::string withLineFeeds(std::string_view text);

} // namespace kestrun
