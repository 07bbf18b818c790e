// A GNU gettext MO catalogue held in memory: parsing with every offset checked, and lookup by exact id
#include "core/i18n/MoCatalogue.h"

#include <filesystem>
#include <fstream>

namespace kestrun::i18n {

namespace {

// Holds an MO image in memory and answers id lookups with views onto its bytes. load() only reads
// the file and passes the bytes to parse(), which takes the byte order from the magic number.
// validate() then checks both tables once, so entry() and find() can read without range checks of
// their own. The views are valid only as long as the catalogue they came from.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderSize = 20; // magic, revision, count, id table offset, translation table offset
constexpr std::size_t kTableEntrySize = 8;

// Takes the most significant byte first, so the result does not depend on the machine's byte
// order: the bytes DE 12 04 95 read as little-endian give 0x950412DE. The caller makes sure that
// four bytes exist at offset.
std::uint32_t readWord(const std::string& data, std::size_t offset, bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast a byte of 0x80 or more could be negative and would set the upper bits
        // of value.
        const auto byte = static_cast<std::uint8_t>(data[offset + (bigEndian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

MoCatalogue::MoCatalogue(std::string bytes, bool bigEndian) : m_data(std::move(bytes)), m_bigEndian(bigEndian)
{
}

std::optional<MoCatalogue> MoCatalogue::parse(std::string bytes)
{
    // The size is tested first, because readWord() does not check that its bytes exist.
    if (bytes.size() < kHeaderSize || bytes.size() > kMaxFileSize)
        return std::nullopt;
    // Read as little-endian in either case: kMagic then means a little-endian image and
    // kMagicSwapped a big-endian one.
    const std::uint32_t magic = readWord(bytes, 0, false);
    if (magic != kMagic && magic != kMagicSwapped)
        return std::nullopt;
    MoCatalogue catalogue(std::move(bytes), magic == kMagicSwapped);
    if (!catalogue.validate())
        return std::nullopt;
    return catalogue;
}

std::optional<MoCatalogue> MoCatalogue::load(const std::string& nativePath)
{
    std::ifstream file(pathFromUtf8(nativePath), std::ios::binary);
    if (!file)
        return std::nullopt;
    // Read up to one byte past the limit, so a file that is too large (or grows while read) is refused
    // without ever holding more than the limit and a block.
    std::string bytes;
    char block[64 * 1024];
    // The last, short block also puts the stream in a failed state, so gcount() decides whether
    // there is data to append.
    while (bytes.size() <= kMaxFileSize && file.read(block, sizeof block).gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
    // Reaching the end sets the eof and fail bits but not the bad bit, so this catches real read
    // errors only.
    if (file.bad())
        return std::nullopt;
    return parse(std::move(bytes));
}

std::uint32_t MoCatalogue::word(std::size_t offset) const
{
    return readWord(m_data, offset, m_bigEndian);
}

bool MoCatalogue::validate()
{
    // The major revision is the upper half of the word: 0x00010000 passes and 0x00020000 is
    // refused.
    if (word(4) >> 16 > 1) // major revisions 0 and 1 share this layout
        return false;
    m_count = word(8);
    m_idTable = word(12);
    m_translationTable = word(16);
    // Counted in 64 bits: 0x20000000 entries of 8 bytes make 2^32, which would wrap to 0 in 32
    // bits and pass the test below.
    const std::uint64_t tableBytes = std::uint64_t{m_count} * kTableEntrySize;
    for (const std::uint32_t table : {m_idTable, m_translationTable}) {
        if (table + tableBytes > m_data.size())
            return false;
        for (std::uint32_t i = 0; i < m_count; ++i) {
            const std::uint64_t length = word(table + std::size_t{i} * kTableEntrySize);
            const std::uint64_t offset = word(table + std::size_t{i} * kTableEntrySize + 4);
            if (offset + length > m_data.size())
                return false;
        }
    }
    // Binary search needs strictly rising ids. One pair that is out of order or equal switches
    // find() to the linear scan. This must follow the range checks, as entry() relies on them.
    for (std::uint32_t i = 1; i < m_count && m_sorted; ++i)
        m_sorted = entry(m_idTable, i - 1) < entry(m_idTable, i);
    return true;
}

std::string_view MoCatalogue::entry(std::uint32_t tableOffset, std::uint32_t index) const
{
    const std::size_t at = tableOffset + std::size_t{index} * kTableEntrySize;
    const std::string_view text(m_data.data() + word(at + 4), word(at));
    return text.substr(0, text.find('\0'));
}

std::optional<std::string_view> MoCatalogue::find(std::string_view id) const
{
    if (!m_sorted) {
        // With repeated ids the first entry wins.
        for (std::uint32_t i = 0; i < m_count; ++i)
            if (entry(m_idTable, i) == id)
                return entry(m_translationTable, i);
        return std::nullopt;
    }
    std::uint32_t low = 0;
    // The candidates are those from low up to but not including high. With 5 entries the first
    // middle is 2; a greater id moves low to 3 and the next middle is 4.
    std::uint32_t high = m_count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::string_view candidate = entry(m_idTable, middle);
        if (candidate == id)
            return entry(m_translationTable, middle);
        if (candidate < id)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

std::string_view MoCatalogue::header() const
{
    return find("").value_or(std::string_view());
}

std::size_t MoCatalogue::size() const
{
    return m_count;
}

} // namespace kestrun::i18n
