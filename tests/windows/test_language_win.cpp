// The language code's Windows fallback: the thread locale's language identifier through the table
#include "core/i18n/LanguageCode.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace kestrun::i18n;

TEST(WindowsLanguage, ThreadLocaleIdentifierGivesTheTableCode)
{
    const LCID old = GetThreadLocale();
    const struct
    {
        LANGID language;
        const char* code;
    } cases[] = {
        {0x0813, "nl_BE"}, {0x080C, "fr_BE"}, {0x0413, "nl_NL"}, {0x040C, "fr_FR"}, {0x0436, ""} /* Afrikaans */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.language, SORT_DEFAULT)));
        const LocaleFacts facts = userLocaleFacts();
        EXPECT_EQ(facts.fallbackCode, c.code);
        // with no usable ISO names from the user's locale the table's code is the choice, "C" when it has none
        EXPECT_EQ(chooseLanguageCode(std::nullopt, LocaleFacts{"", "", facts.fallbackCode}), *c.code ? c.code : "C");
    }
    SetThreadLocale(old);
}

TEST(WindowsLanguage, UserLocaleGivesTwoLetterNames)
{
    const LocaleFacts facts = userLocaleFacts();
    EXPECT_EQ(facts.language.size(), 2u) << facts.language;
    EXPECT_EQ(facts.country.size(), 2u) << facts.country;
}
