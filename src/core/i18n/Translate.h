// The message lookup: every message of the wizard's own passes through Translate when it is used
#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// The catalogue's translation of id (UTF-8), or id unchanged when there is no catalogue or no entry.
std::string Translate(std::string_view id);

} // namespace kestrun
