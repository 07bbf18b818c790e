// A GNU gettext MO catalogue held in memory: parsing with every offset checked, and lookup by exact id
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::i18n {

class MoCatalogue
{
public:
    // Files larger than this are not taken for a catalogue (a real one holds a few kilobytes).
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    // The catalogue in the MO image bytes (either byte order); std::nullopt when the image is damaged:
    // a wrong magic number or major revision, or a table or string that reaches past the end.
    static std::optional<MoCatalogue> parse(std::string bytes);

    // The catalogue in the file at nativePath (UTF-8); std::nullopt when the file cannot be read, is
    // larger than kMaxFileSize or is damaged.
    static std::optional<MoCatalogue> load(const std::string& nativePath);

    // The translation of id, matched exactly (of a plural entry: the singular id and the first form);
    // std::nullopt when the catalogue has no entry for it.
    std::optional<std::string_view> find(std::string_view id) const;

    // The header (the translation of the empty id); empty when there is none.
    std::string_view header() const;

    // Number of entries, the header included.
    std::size_t size() const;

private:
    MoCatalogue(std::string bytes, bool bigEndian);

    std::uint32_t word(std::size_t offset) const;
    // The string of the entry at index in the table starting at tableOffset, cut at its first NUL.
    std::string_view entry(std::uint32_t tableOffset, std::uint32_t index) const;
    bool validate();

    std::string m_data;
    bool m_bigEndian;
    std::uint32_t m_count = 0;
    std::uint32_t m_idTable = 0;
    std::uint32_t m_translationTable = 0;
    bool m_sorted = true;
};

} // namespace kestrun::i18n
