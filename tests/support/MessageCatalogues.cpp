// Test catalogues: PO text made from a list of entries and compiled by the real msgfmt
#include "support/MessageCatalogues.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kestrun::test {

namespace {

// Turns a list of texts and translations into a binary message catalogue. poText writes a header
// entry and then each pair, with quoted escaping what PO syntax reserves, and compilePoFile hands
// the file to msgfmt. compileCatalogue joins both steps through a temporary PO file.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            // Bytes of UTF-8 sequences pass through unchanged.
            result += c;
        }
    }
    return result + "\"";
}

} // namespace

std::string poText(const CatalogueEntries& entries, const std::string& contentType)
{
    // The entry with the empty msgid is the PO header. PO joins adjacent strings, so the quoted
    // fields below form its one msgstr.
    std::string text = "msgid \"\"\nmsgstr \"\"\n";
    for (const std::string& field : std::initializer_list<std::string>{
             "Project-Id-Version: test", "PO-Revision-Date: 2026-01-01 00:00+0000", "Last-Translator: test",
             "Language-Team: test", "Language: fr", "MIME-Version: 1.0", "Content-Type: " + contentType,
             "Content-Transfer-Encoding: 8bit", "Plural-Forms: nplurals=2; plural=(n > 1);"})
        text += quoted(field + "\n") + "\n";
    for (const auto& [id, translation] : entries)
        text += "\nmsgid " + quoted(id) + "\nmsgstr " + quoted(translation) + "\n";
    return text;
}

bool compilePoFile(const std::string& poPath, const std::string& moPath, bool bigEndian)
{
    // msgfmt does not create missing folders for its output.
    std::filesystem::create_directories(std::filesystem::path(moPath).parent_path());
    return runCommand(std::string("msgfmt --check ") + (bigEndian ? "--endianness=big " : "") + "-o " +
                      shellQuote(moPath) + " " + shellQuote(poPath)) == 0;
}

void compileCatalogue(const std::string& moPath, const CatalogueEntries& entries, const std::string& contentType,
                      bool bigEndian)
{
    const std::string poPath = moPath + ".po";
    writeFile(poPath, poText(entries, contentType));
    // ADD_FAILURE records the failure without leaving the function, so the PO file is removed in
    // either case.
    if (!compilePoFile(poPath, moPath, bigEndian))
        ADD_FAILURE() << "msgfmt refused:\n" << poText(entries, contentType);
    std::filesystem::remove(poPath);
}

} // namespace kestrun::test
