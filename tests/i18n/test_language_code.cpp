// The choice of the language code from "LANG" and the user's locale
#include "core/i18n/LanguageCode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kestrun;
using i18n::LocaleFacts;

TEST(LanguageCode, ChoiceTable)
{
    const std::optional<std::string> unset;
    const struct
    {
        std::optional<std::string> lang;
        LocaleFacts locale;
        const char* expected;
    } cases[] = {
        {"fr_BE.UTF-8", {"nl", "BE", ""}, "fr_BE"},
        {"fr_BE", {}, "fr_BE"},
        {"C.UTF-8", {"nl", "BE", ""}, "C"},
        {"de_DE@euro", {}, "de_DE@euro"},
        {"en_US.ISO-8859-1@x", {}, "en_US"},
        {unset, {"nl", "BE", ""}, "nl_BE"},
        {"", {"nl", "BE", ""}, "nl_BE"},
        {unset, {"no", "NO", ""}, "nb_NO"},
        {unset, {"NO", "NO", ""}, "nb_NO"},
        {unset, {"nO", "NO", ""}, "nb_NO"},
        {unset, {"nn", "NO", ""}, "nn_NO"},
        {unset, {"nld", "BE", ""}, "C"},
        {unset, {"nl", "BEL", ""}, "C"},
        {unset, {"n1", "BE", ""}, "C"},
        {unset, {"nl", "", "nl_BE"}, "nl_BE"},
        {unset, {"", "", "fr_BE"}, "fr_BE"},
        {unset, {}, "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(i18n::chooseLanguageCode(c.lang, c.locale), c.expected)
            << (c.lang ? "LANG=" + *c.lang : "LANG unset") << ", locale " << c.locale.language << "_"
            << c.locale.country << ", table " << c.locale.fallbackCode;
}

TEST(LanguageCode, LocaleNames)
{
    const struct
    {
        const char* name;
        const char* language;
        const char* country;
    } cases[] = {
        {"nl_BE.UTF-8", "nl", "BE"},
        {"nb_NO", "nb", "NO"},
        {"sr_RS@latin", "sr", "RS"},
        {"de_DE.ISO-8859-15@euro", "de", "DE"},
        {"C", "", ""},
        {"C.UTF-8", "", ""},
        {"POSIX", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const LocaleFacts facts = i18n::localeFactsFromName(c.name);
        EXPECT_EQ(facts.language, c.language) << c.name;
        EXPECT_EQ(facts.country, c.country) << c.name;
        EXPECT_EQ(facts.fallbackCode, "") << c.name;
    }
}

TEST(LanguageCode, UserLanguageFromEnvironmentThenLocale)
{
    test::ScopedEnv lang("LANG", nullptr);
    test::ScopedEnv all("LC_ALL", nullptr);
    test::ScopedEnv messages("LC_MESSAGES", nullptr);
    EXPECT_EQ(i18n::userLanguageCode(), "C"); // the program has not set a locale: "C"
    {
        test::ScopedEnv dutch("LC_MESSAGES", "nl_BE.UTF-8");
        EXPECT_EQ(i18n::userLanguageCode(), "nl_BE");
        test::ScopedEnv norwegian("LC_ALL", "no_NO.UTF-8");
        EXPECT_EQ(i18n::userLanguageCode(), "nb_NO");
        test::ScopedEnv french("LANG", "fr_BE.UTF-8");
        EXPECT_EQ(i18n::userLanguageCode(), "fr_BE");
    }
    test::ScopedEnv empty("LANG", "");
    test::ScopedEnv dutch("LC_ALL", "nl_BE");
    EXPECT_EQ(i18n::userLanguageCode(), "nl_BE");
}
