// The message lookup: catalogue folders, search at the first lookup, the charset check, Translate's CR/LF rules
#include "core/i18n/MessageLookup.h"
#include "core/i18n/Translate.h"
#include "support/MessageCatalogues.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrun;
using i18n::MessageLookup;

namespace {

const char kUtf8[] = "text/plain; charset=UTF-8";

struct Warning
{
    std::string caption;
    std::string text;
};

class Lookup : public testing::Test
{
protected:
    std::string cataloguePath(const std::string& code) const
    {
        return m_exe / ("locale/" + code + "/LC_MESSAGES/default.mo");
    }
    void addCatalogue(const std::string& code, const test::CatalogueEntries& entries,
                      const std::string& contentType = kUtf8)
    {
        test::compileCatalogue(cataloguePath(code), entries, contentType);
    }
    MessageLookup make(const std::string& code)
    {
        return MessageLookup(m_exe.path(), code, [this](const std::string& caption, const std::string& text) {
            m_warnings.push_back({caption, text});
        });
    }

    test::TempDir m_exe;
    std::vector<Warning> m_warnings;
};

} // namespace

TEST_F(Lookup, WithoutLocaleFolderEveryIdComesBackUnchanged)
{
    auto lookup = make("fr_BE");
    for (const char* id : {"WAARSCHUWING", "Bent u zeker ?", "a\r\nb", "x\ny", ""})
        EXPECT_EQ(lookup.translate(id), id);
    EXPECT_EQ(lookup.cataloguePath(), "");
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(Lookup, FullCodeFolderFirstThenTwoLetterFolder)
{
    const struct
    {
        const char* code;
        std::vector<std::string> folders;
        const char* used;
    } cases[] = {
        {"fr_BE", {"fr_BE", "fr"}, "fr_BE"},
        {"fr_BE", {"fr"}, "fr"},
        {"fr_BE", {"fr_FR"}, nullptr},
        {"nb_NO", {"nb"}, "nb"},
        {"fr", {"fr"}, "fr"},
        {"C", {"fr"}, nullptr},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_exe / "locale");
        for (const auto& folder : c.folders)
            addCatalogue(folder, {{"WAARSCHUWING", "from " + folder}});
        auto lookup = make(c.code);
        EXPECT_EQ(lookup.translate("WAARSCHUWING"), c.used ? "from " + std::string(c.used) : "WAARSCHUWING") << c.code;
        EXPECT_EQ(lookup.cataloguePath(), c.used ? cataloguePath(c.used) : "") << c.code;
    }
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(Lookup, FolderWithoutTrailingDelimiterAndWithOne)
{
    addCatalogue("fr", {{"WAARSCHUWING", "AVERTISSEMENT"}});
    MessageLookup lookup(m_exe.path() + "/", "fr", {});
    EXPECT_EQ(lookup.translate("WAARSCHUWING"), "AVERTISSEMENT");
    EXPECT_EQ(lookup.cataloguePath(), cataloguePath("fr"));
}

TEST_F(Lookup, CatalogueIsSearchedAtTheFirstLookupOnlyAndKept)
{
    auto early = make("fr");
    auto late = make("fr");
    EXPECT_EQ(late.translate("WAARSCHUWING"), "WAARSCHUWING"); // searched now: nothing there
    addCatalogue("fr", {{"WAARSCHUWING", "AVERTISSEMENT"}});
    EXPECT_EQ(early.translate("WAARSCHUWING"), "AVERTISSEMENT"); // not searched at set-up
    EXPECT_EQ(late.translate("WAARSCHUWING"), "WAARSCHUWING");   // the search is not repeated
    std::filesystem::remove_all(m_exe / "locale");
    EXPECT_EQ(early.translate("WAARSCHUWING"), "AVERTISSEMENT"); // read once, kept
}

TEST_F(Lookup, DamagedCatalogueIsNoCatalogue)
{
    test::writeFile(cataloguePath("fr_BE"), "\xde\x12\x04\x95 not really a catalogue");
    addCatalogue("fr", {{"WAARSCHUWING", "AVERTISSEMENT"}});
    auto lookup = make("fr_BE");
    EXPECT_EQ(lookup.translate("WAARSCHUWING"), "WAARSCHUWING");
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(Lookup, CatalogueWithoutUtf8IsTurnedOffWithOneWarning)
{
    for (const char* contentType : {"text/plain; charset=ISO-8859-1", "text/plain"}) {
        m_warnings.clear();
        std::filesystem::remove_all(m_exe / "locale");
        addCatalogue("fr", {{"WAARSCHUWING", "AVERTISSEMENT"}}, contentType);
        auto lookup = make("fr_BE");
        EXPECT_TRUE(m_warnings.empty()); // nothing happens before the first lookup
        EXPECT_EQ(lookup.translate("WAARSCHUWING"), "WAARSCHUWING");
        EXPECT_EQ(lookup.translate("WAARSCHUWING"), "WAARSCHUWING");
        ASSERT_EQ(m_warnings.size(), 1u) << contentType;
        EXPECT_EQ(m_warnings[0].caption, "Localization problem");
        EXPECT_EQ(m_warnings[0].text, "The translation for the language code fr_BE (in " + cataloguePath("fr") +
                                          ") does not have charset=utf-8 in its Content-Type. "
                                          "Translations are turned off.");
        EXPECT_EQ(lookup.cataloguePath(), "");
    }
}

TEST_F(Lookup, WarningHandlerMayLookUpTexts)
{
    addCatalogue("fr", {{"OK", "D'accord"}}, "text/plain; charset=CP1252");
    std::vector<std::string> seen;
    MessageLookup* self = nullptr;
    MessageLookup lookup(m_exe.path(), "fr", [&](const std::string&, const std::string&) {
        seen.push_back(self->translate("OK")); // as a warning box's own button text would
    });
    self = &lookup;
    EXPECT_EQ(lookup.translate("WAARSCHUWING"), "WAARSCHUWING");
    EXPECT_EQ(seen, std::vector<std::string>{"OK"});
}

TEST(HeaderCharset, ContentTypeLine)
{
    const struct
    {
        const char* header;
        bool utf8;
    } cases[] = {
        {"Content-Type: text/plain; charset=UTF-8\n", true},
        {"Project-Id-Version: x\ncontent-type:   TEXT/PLAIN; CHARSET=utf-8  \nLanguage: fr\n", true},
        {"Content-Type: text/plain; charset=UTF-8", true},
        {"Content-Type: text/plain; charset=UTF-8\r\n", true},
        {"Content-Type:text/plain; charset=UTF-8\n", false},
        {"Content-Type: text/plain; charset = UTF-8\n", false},
        {"Content-Type: text/plain; charset=UTF-16\n", false},
        {"X-Content-Type: text/plain; charset=UTF-8\n", false},
        {"Content-Type: text/plain\nX-Note: charset=UTF-8\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(i18n::headerDeclaresUtf8(c.header), c.utf8) << c.header;
}

TEST_F(Lookup, CarriageReturnRules)
{
    addCatalogue("fr", {
                           {"a\nb", "x\ny"},
                           {"one", "p\r\nq"},
                           {"two", "p\n\nq\r\rr"},
                       });
    auto lookup = make("fr");
    const struct
    {
        const char* id;
        const char* expected;
    } cases[] = {
        {"a\r\nb", "x\r\ny"},       {"a\nb", "x\r\ny"},   {"\ra\r\nb\r", "x\r\ny"}, {"one", "p\r\nq"},
        {"two", "p\r\n\r\nq\r\rr"}, {"a\r\nc", "a\r\nc"}, {"o\rne\r", "p\r\nq"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup.translate(c.id), c.expected) << testing::PrintToString(std::string(c.id));
}

TEST_F(Lookup, CancelQuestionWithOnlySecondLineTranslated)
{
    addCatalogue("fr", {{"Bent u zeker ?", "Êtes-vous sûr ?"}});
    auto lookup = make("fr_BE");
    EXPECT_EQ(lookup.translate("De installatie is niet voltooid.") + "\r" + lookup.translate("Bent u zeker ?"),
              "De installatie is niet voltooid.\rÊtes-vous sûr ?");
}

TEST_F(Lookup, ProcessWideLookup)
{
    const auto previous = i18n::installMessageLookup(nullptr);
    EXPECT_EQ(Translate("WAARSCHUWING"), "WAARSCHUWING");
    EXPECT_EQ(i18n::languageCode(), "C");

    addCatalogue("fr", {{"WAARSCHUWING", "AVERTISSEMENT"}});
    {
        test::ScopedEnv lang("LANG", "fr_BE.UTF-8");
        i18n::setUpMessageLookup(m_exe.path(), {});
    }
    EXPECT_EQ(i18n::languageCode(), "fr_BE"); // chosen at set-up, kept afterwards
    EXPECT_EQ(Translate("WAARSCHUWING"), "AVERTISSEMENT");
    EXPECT_EQ(Translate("Bent u zeker ?"), "Bent u zeker ?");

    EXPECT_TRUE(i18n::installMessageLookup(previous));
    EXPECT_EQ(Translate("WAARSCHUWING"), "WAARSCHUWING");
}

TEST_F(Lookup, ShippedFrenchCatalogue)
{
    ASSERT_TRUE(test::compilePoFile(KESTRUN_PO_DIR "/fr.po", cataloguePath("fr")));
    auto lookup = make("fr_BE");
    const struct
    {
        const char* id;
        const char* expected;
    } cases[] = {
        {"WAARSCHUWING", "AVERTISSEMENT"},
        {"De installatie is niet voltooid.", "L'installation n'est pas terminée."},
        {"Bent u zeker ?", "Êtes-vous sûr ?"},
        {"HTTP Error:", "Erreur HTTP:"},
        {"Unzip Error:", "Erreur de décompression:"},
        {"De opgegeven locatie bevat geen geldige gegevens.",
         "L'emplacement indiqué ne contient pas de données valides."},
        {"&Yes", "&Oui"},
        {"&No", "&Non"},
        {"Socket Error # %d\r\n%s", "Erreur de socket n° %d\r\n%s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup.translate(c.id), c.expected) << c.id;
    const auto catalogue = i18n::MoCatalogue::load(cataloguePath("fr"));
    ASSERT_TRUE(catalogue);
    for (const char* id :
         {"OK", "Cannot create file %s", "Host not found.", "Connection timed out.", "Connection refused.",
          "Connection reset by peer.", "Software caused connection abort.", "Network is unreachable.", "Host is down.",
          "No route to host.", "Connection Closed Gracefully.", "Max line length exceeded.",
          "Invalid data type for '%s'", "Failed to get data for '%s'", "Invalid URL", "Unknown Protocol",
          "Invalid chunk size.", "Stream write error"})
        EXPECT_TRUE(catalogue->find(id)) << id;
    EXPECT_TRUE(m_warnings.empty());
}

namespace {

// The ids of the calls Translate("...") in source, with "\\r" dropped and "\\n" read as a line feed, as the lookup
// searches them.
std::vector<std::string> literalIds(const std::string& source)
{
    std::vector<std::string> ids;
    const std::string call = "Translate(\"";
    for (auto at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
        std::string id;
        std::size_t i = at + call.size();
        for (; i < source.size() && source[i] != '"'; ++i) {
            if (source[i] != '\\' || i + 1 >= source.size())
                id += source[i];
            else if (source[++i] == 'n')
                id += '\n';
            else if (source[i] != 'r')
                id += source[i];
        }
        if (i + 1 < source.size() && source[i + 1] == ')')
            ids.push_back(id);
    }
    return ids;
}

} // namespace

// Every text the code hands to the lookup literally has its French translation in the shipped catalogue.
TEST_F(Lookup, EveryLiteralLookedUpTextHasAFrenchTranslation)
{
    ASSERT_TRUE(test::compilePoFile(KESTRUN_PO_DIR "/fr.po", cataloguePath("fr")));
    const auto catalogue = i18n::MoCatalogue::load(cataloguePath("fr"));
    ASSERT_TRUE(catalogue);
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KESTRUN_SOURCE_DIR "/src")) {
        if (entry.path().extension() != ".cpp")
            continue;
        for (const std::string& id : literalIds(test::readFile(entry.path().string()))) {
            ++count;
            EXPECT_TRUE(catalogue->find(id)) << id << " in " << entry.path();
        }
    }
    EXPECT_GT(count, 20u);
}
