// The MO catalogue reader on catalogues made by msgfmt, in both byte orders, and on damaged images
#include "core/i18n/MoCatalogue.h"
#include "support/MessageCatalogues.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kestrun;
using i18n::MoCatalogue;

namespace {

const test::CatalogueEntries kEntries = {
    {"WAARSCHUWING", "AVERTISSEMENT"},
    {"Bent u zeker ?", "Êtes-vous sûr ?"},
    {"Socket Error # %d\n%s", "Erreur de socket n° %d\n%s"},
    {"&Yes", "&Oui"},
};

std::string msgfmtImage(bool bigEndian, const test::CatalogueEntries& entries = kEntries)
{
    test::TempDir dir;
    test::compileCatalogue(dir / "c.mo", entries, "text/plain; charset=UTF-8", bigEndian);
    return test::readFile(dir / "c.mo");
}

void putWord(std::string& image, std::size_t offset, std::uint32_t value, bool bigEndian)
{
    for (std::size_t i = 0; i < 4; ++i)
        image[offset + (bigEndian ? 3 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t getWord(const std::string& image, std::size_t offset, bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<std::uint8_t>(image[offset + (bigEndian ? 3 - i : i)])} << (8 * i);
    return value;
}

class ByteOrder : public testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(ByteOrder, FindsEveryEntryExactlyAndNothingElse)
{
    const auto catalogue = MoCatalogue::parse(msgfmtImage(GetParam()));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->size(), kEntries.size() + 1);
    for (const auto& [id, translation] : kEntries)
        EXPECT_EQ(catalogue->find(id), translation) << id;
    for (const char* missing : {"waarschuwing", "Bent u zeker?", "Bent u zeker ? ", "&Ye", "Socket Error # %d\r\n%s"})
        EXPECT_FALSE(catalogue->find(missing)) << missing;
    EXPECT_NE(catalogue->header().find("\nContent-Type: text/plain; charset=UTF-8\n"), std::string_view::npos);
}

TEST_P(ByteOrder, HalvingSearchOverManyEntries)
{
    test::CatalogueEntries entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back("id " + std::to_string(i * 7919 % 1000), "t" + std::to_string(i));
    const auto catalogue = MoCatalogue::parse(msgfmtImage(GetParam(), entries));
    ASSERT_TRUE(catalogue);
    for (const auto& [id, translation] : entries)
        EXPECT_EQ(catalogue->find(id), translation) << id;
    EXPECT_FALSE(catalogue->find("id 1000"));
    EXPECT_FALSE(catalogue->find("id"));
}

TEST_P(ByteOrder, UnsortedIdTableIsSearchedLinearly)
{
    const bool big = GetParam();
    std::string image = msgfmtImage(big);
    // Swap the records of entries 1 and 3 in both tables; the ids then stand out of order.
    for (const std::size_t tableField : {12, 16}) {
        const std::size_t table = getWord(image, tableField, big);
        const std::string first = image.substr(table + 8, 8);
        image.replace(table + 8, 8, image.substr(table + 24, 8));
        image.replace(table + 24, 8, first);
    }
    const auto catalogue = MoCatalogue::parse(image);
    ASSERT_TRUE(catalogue);
    for (const auto& [id, translation] : kEntries)
        EXPECT_EQ(catalogue->find(id), translation) << id;
    EXPECT_FALSE(catalogue->find("zzz"));
}

TEST_P(ByteOrder, DamagedImagesAreNoCatalogue)
{
    const bool big = GetParam();
    const std::string good = msgfmtImage(big);
    ASSERT_TRUE(MoCatalogue::parse(good));
    const auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::string image = good;
        putWord(image, offset, value, big);
        return image;
    };
    const std::size_t idTable = 28; // msgfmt puts the id table right after the header
    const struct
    {
        const char* what;
        std::string image;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 19)},
        {"cut in the tables", good.substr(0, 40)},
        {"cut in the last string", good.substr(0, good.size() - 3)},
        {"wrong magic", patched(0, 0x12345678)},
        {"major revision 2", patched(4, 0x00020000)},
        {"huge count", patched(8, 0xffffffff)},
        {"id table past the end", patched(12, static_cast<std::uint32_t>(good.size()))},
        {"translation table wraps around", patched(16, 0xfffffff8)},
        {"string offset past the end", patched(idTable + 4, static_cast<std::uint32_t>(good.size()) + 1)},
        {"huge string length", patched(idTable + 8, 0xffffffff)},
        {"length plus offset wraps around", patched(idTable + 8 + 4, 0xfffffff0)},
    };
    for (const auto& damaged : cases)
        EXPECT_FALSE(MoCatalogue::parse(damaged.image)) << damaged.what;
}

INSTANTIATE_TEST_SUITE_P(MoCatalogue, ByteOrder, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST(MoCatalogue, PluralEntryIsFoundBySingularWithFirstForm)
{
    test::TempDir dir;
    test::writeFile(dir / "p.po", test::poText({}) +
                                      "\nmsgid \"one file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"un fichier\"\n"
                                      "msgstr[1] \"%d fichiers\"\n");
    ASSERT_TRUE(test::compilePoFile(dir / "p.po", dir / "p.mo"));
    const auto catalogue = MoCatalogue::load(dir / "p.mo");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->find("one file"), "un fichier");
    EXPECT_FALSE(catalogue->find("%d files"));
}

TEST(MoCatalogue, LoadRefusesMissingAndOversizedFiles)
{
    test::TempDir dir;
    EXPECT_FALSE(MoCatalogue::load(dir / "missing.mo"));
    EXPECT_FALSE(MoCatalogue::load(dir.path()));

    std::string big = msgfmtImage(false);
    test::writeFile(dir / "ok.mo", big);
    EXPECT_TRUE(MoCatalogue::load(dir / "ok.mo"));
    big.resize(MoCatalogue::kMaxFileSize + 1, '\0');
    test::writeFile(dir / "big.mo", big);
    EXPECT_FALSE(MoCatalogue::load(dir / "big.mo"));
}
