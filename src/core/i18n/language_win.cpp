// The user's locale on Windows: its ISO names, and the thread locale's identifier looked up in a table
#include "core/i18n/LanguageCode.h"

#include <windows.h>

namespace kestrun::i18n {

namespace {

std::string localeInfo(LCTYPE type)
{
    char buffer[16] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    return length > 1 ? std::string(buffer, static_cast<std::size_t>(length - 1)) : std::string();
}

// Common Windows language identifiers; an identifier not listed gives no code.
std::string codeOfLanguageId(LANGID id)
{
    struct Row
    {
        LANGID id;
        const char* code;
    };
    static constexpr Row rows[] = {
        {0x0813, "nl_BE"}, {0x080C, "fr_BE"}, {0x0413, "nl_NL"}, {0x040C, "fr_FR"}, {0x0407, "de_DE"},
        {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0410, "it_IT"}, {0x0C0A, "es_ES"}, {0x0414, "nb_NO"},
    };
    for (const Row& row : rows)
        if (row.id == id)
            return row.code;
    return {};
}

} // namespace

LocaleFacts userLocaleFacts()
{
    return {localeInfo(LOCALE_SISO639LANGNAME), localeInfo(LOCALE_SISO3166CTRYNAME),
            codeOfLanguageId(LANGIDFROMLCID(GetThreadLocale()))};
}

} // namespace kestrun::i18n
