// Translate over the process-wide message lookup
#include "core/i18n/Translate.h"

#include "core/i18n/MessageLookup.h"

namespace kestrun {

std::string Translate(std::string_view id)
{
    const auto lookup = i18n::currentMessageLookup();
    return lookup ? lookup->translate(id) : std::string(id);
}

} // namespace kestrun
