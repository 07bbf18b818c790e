// The user's locale on POSIX systems: the C library's locale name for messages
#include "core/i18n/LanguageCode.h"

#include <clocale>
#include <cstdlib>

namespace kestrun::i18n {

LocaleFacts userLocaleFacts()
{
    // The variables the C library consults for messages, in its order ("LANG" is taken before this);
    // then the name of the locale the program has set, without changing it.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return localeFactsFromName(value);
    }
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    return current ? localeFactsFromName(current) : LocaleFacts{};
}

} // namespace kestrun::i18n
