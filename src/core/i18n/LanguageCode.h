// The choice of the user's language code ("fr_BE", "nb", "C") from the environment and the user's locale
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrun::i18n {

// What the system says about the user's locale.
struct LocaleFacts
{
    std::string language;     // ISO 639 name, e.g. "nl"; empty when unknown
    std::string country;      // ISO 3166 name, e.g. "BE"; empty when unknown
    std::string fallbackCode; // code from the platform's table of locale identifiers; empty when not in it
};

// The language code: langVariable when it is set and not empty, else language "_" country when both are
// exactly two letters (language "no" in any case becomes "nb"), else fallbackCode, else "C"; in every case
// cut at the first ".".
std::string chooseLanguageCode(const std::optional<std::string>& langVariable, const LocaleFacts& locale);

// The language and country of a POSIX locale name "ll_CC[.charset][@modifier]"; empty parts when the
// name has no "_".
LocaleFacts localeFactsFromName(std::string_view localeName);

// The user's locale as the platform reports it (language_posix.cpp / language_win.cpp).
LocaleFacts userLocaleFacts();

// chooseLanguageCode over the environment variable "LANG" and userLocaleFacts().
std::string userLanguageCode();

} // namespace kestrun::i18n
