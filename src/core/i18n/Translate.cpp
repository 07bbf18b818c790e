// The message lookup (placeholder until the catalogue reader lands: every id comes back unchanged)
#include "core/i18n/Translate.h"

namespace kestrun {

std::string Translate(std::string_view id)
{
    return std::string(id);
}

} // namespace kestrun
