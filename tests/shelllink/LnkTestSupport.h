// Helpers shared by the shortcut tests: fixture paths, header fields of a written file, TShellLink comparison
#pragma once

#include "core/shelllink/ShellLink.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace kestrun::test {

// A shortcut written by a Windows shell link object, from tests/shelllink/fixtures.
inline std::string lnkFixture(const std::string& name)
{
    return std::string(KESTRUN_LNK_FIXTURES) + "/" + name;
}

// The little-endian value of size bytes at offset at.
inline std::uint32_t leValue(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Header fields of a shortcut file at their fixed offsets.
inline std::uint32_t linkFlags(const std::string& bytes)
{
    return leValue(bytes, 0x14, 4);
}
inline std::uint32_t headerIconIndex(const std::string& bytes)
{
    return leValue(bytes, 0x38, 4);
}
inline std::uint32_t headerShowCommand(const std::string& bytes)
{
    return leValue(bytes, 0x3C, 4);
}
inline std::uint32_t headerHotKey(const std::string& bytes)
{
    return leValue(bytes, 0x40, 2);
}

// The properties of a link other than LinkFile, in the order of the component's properties.
struct LinkFields
{
    std::string arguments;
    std::string description;
    std::string iconFile;
    std::uint32_t iconIndex = 0;
    std::uint16_t hotKey = 0;
    std::string programFile;
    TWindowState windowState = TWindowState::wsNormal;
    std::string workingDirectory;
};

inline TShellLink makeLink(const std::string& linkFile, const LinkFields& fields)
{
    TShellLink link;
    link.Arguments = fields.arguments;
    link.Description = fields.description;
    link.IconFile = fields.iconFile;
    link.IconIndex = fields.iconIndex;
    link.HotKey = fields.hotKey;
    link.LinkFile = linkFile;
    link.ProgramFile = fields.programFile;
    link.WindowState = fields.windowState;
    link.WorkingDirectory = fields.workingDirectory;
    return link;
}

inline void expectSameProperties(const TShellLink& actual, const TShellLink& expected)
{
    EXPECT_EQ(actual.Arguments, expected.Arguments);
    EXPECT_EQ(actual.Description, expected.Description);
    EXPECT_EQ(actual.IconFile, expected.IconFile);
    EXPECT_EQ(actual.IconIndex, expected.IconIndex);
    EXPECT_EQ(actual.HotKey, expected.HotKey);
    EXPECT_EQ(actual.LinkFile, expected.LinkFile);
    EXPECT_EQ(actual.ProgramFile, expected.ProgramFile);
    EXPECT_EQ(actual.WindowState, expected.WindowState);
    EXPECT_EQ(actual.WorkingDirectory, expected.WorkingDirectory);
}

} // namespace kestrun::test
