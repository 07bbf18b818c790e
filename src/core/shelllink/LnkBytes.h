// Little-endian byte writing and bounds-checked reading for the shortcut file format
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::shelllink {

// Appends little-endian values to a byte string.
class ByteWriter
{
public:
    void u8(std::uint32_t value)
    {
        m_bytes += static_cast<char>(value & 0xFF);
    }
    void u16(std::uint32_t value)
    {
        u8(value);
        u8(value >> 8);
    }
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void bytes(std::string_view data)
    {
        m_bytes += data;
    }
    // Overwrites a 16-bit value at an offset already written (for sizes known only afterwards).
    void patch16(std::size_t at, std::uint32_t value)
    {
        m_bytes[at] = static_cast<char>(value & 0xFF);
        m_bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
    void patch32(std::size_t at, std::uint32_t value)
    {
        patch16(at, value & 0xFFFF);
        patch16(at + 2, value >> 16);
    }
    std::size_t size() const
    {
        return m_bytes.size();
    }
    const std::string& data() const
    {
        return m_bytes;
    }

private:
    std::string m_bytes;
};

// Reads little-endian values from a byte range; every read is checked against its end and yields nothing
// (std::nullopt) once it would run past it.
class ByteReader
{
public:
    explicit ByteReader(std::string_view data) : m_data(data)
    {
    }
    std::optional<std::uint32_t> u8At(std::size_t at) const
    {
        if (at >= m_data.size())
            return std::nullopt;
        return static_cast<unsigned char>(m_data[at]);
    }
    std::optional<std::uint32_t> u16At(std::size_t at) const
    {
        const auto lo = u8At(at), hi = u8At(at + 1);
        if (!lo || !hi || at + 1 < at)
            return std::nullopt;
        return *lo | (*hi << 8);
    }
    std::optional<std::uint32_t> u32At(std::size_t at) const
    {
        const auto lo = u16At(at), hi = u16At(at + 2);
        if (!lo || !hi || at + 2 < at)
            return std::nullopt;
        return *lo | (*hi << 16);
    }
    // count bytes from at, or nothing when they do not all lie inside the range.
    std::optional<std::string_view> bytesAt(std::size_t at, std::size_t count) const
    {
        if (at > m_data.size() || count > m_data.size() - at)
            return std::nullopt;
        return m_data.substr(at, count);
    }
    // The bytes from at up to (not including) the first NUL byte; nothing when there is no NUL before the end.
    std::optional<std::string_view> cStringAt(std::size_t at) const
    {
        if (at >= m_data.size())
            return std::nullopt;
        const auto end = m_data.find('\0', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        return m_data.substr(at, end - at);
    }
    // The UTF-16LE bytes from at up to the first NUL unit; nothing when there is no NUL unit before the end.
    std::optional<std::string_view> wideStringAt(std::size_t at) const
    {
        for (std::size_t i = at; i < m_data.size() && m_data.size() - i >= 2; i += 2) {
            if (m_data[i] == '\0' && m_data[i + 1] == '\0')
                return m_data.substr(at, i - at);
        }
        return std::nullopt;
    }
    std::size_t size() const
    {
        return m_data.size();
    }

private:
    std::string_view m_data;
};

} // namespace kestrun::shelllink
