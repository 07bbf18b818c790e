// The choice of the user's language code ("fr_BE", "nb", "C") from the environment and the user's locale
#include "core/i18n/LanguageCode.h"

#include <algorithm>
#include <cstdlib>

namespace kestrun::i18n {

namespace {

bool isTwoLetters(std::string_view name)
{
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return name.size() == 2 && std::all_of(name.begin(), name.end(), isAsciiLetter);
}

std::string codeFromLocale(const LocaleFacts& locale)
{
    if (!isTwoLetters(locale.language) || !isTwoLetters(locale.country))
        return locale.fallbackCode.empty() ? "C" : locale.fallbackCode;
    const bool norwegian = (locale.language[0] | 0x20) == 'n' && (locale.language[1] | 0x20) == 'o';
    return (norwegian ? std::string("nb") : locale.language) + "_" + locale.country;
}

} // namespace

std::string chooseLanguageCode(const std::optional<std::string>& langVariable, const LocaleFacts& locale)
{
    std::string code = langVariable && !langVariable->empty() ? *langVariable : codeFromLocale(locale);
    return code.substr(0, code.find('.'));
}

LocaleFacts localeFactsFromName(std::string_view localeName)
{
    const std::size_t underscore = localeName.find('_');
    if (underscore == std::string_view::npos)
        return {};
    const std::string_view country = localeName.substr(underscore + 1);
    return {
        std::string(localeName.substr(0, underscore)), std::string(country.substr(0, country.find_first_of(".@"))), {}};
}

std::string userLanguageCode()
{
    const char* lang = std::getenv("LANG");
    return chooseLanguageCode(lang ? std::optional<std::string>(lang) : std::nullopt, userLocaleFacts());
}

} // namespace kestrun::i18n
