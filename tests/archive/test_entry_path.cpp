// Entry names that stay below the base folder and those refused
#include "core/archive/EntryPath.h"

#include <gtest/gtest.h>

using kestrun::archive::safeRelativePath;

// Backslashes become slashes, and empty or "." parts drop out, so "./a//b/" gives "a/b". Two dots
// count only as a whole part, which is why "..a/b.." stays as it is.
TEST(EntryPath, KeepsNamesBelowTheBaseFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "a.txt"},
        {"sub/deep/a.txt", "sub/deep/a.txt"},
        {"sub\\deep\\a.txt", "sub/deep/a.txt"},
        {"./a//b/", "a/b"},
        {"..a/b..", "..a/b.."},
        {"a/./b", "a/b"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(safeRelativePath(name), std::optional<std::string>(expected)) << name;
}

TEST(EntryPath, RefusesNamesThatLeaveTheBaseFolder)
{
    // Names with no part left, such as "./", are refused like absolute and drive paths. A ".."
    // part is refused even in "a/..", which would only lead back to the base folder.
    for (const char* name : {"", "/", "./", "/etc/passwd", "\\abs.txt", "C:\\x.txt", "c:x.txt", "../x", "..\\x",
                             "a/../../x", "a\\..\\..\\x", "a/..", ".."})
        EXPECT_EQ(safeRelativePath(name), std::nullopt) << name;
}

TEST(EntryPath, RefusesWhatWindowsReadsAsAStreamADeviceOrAnotherFile)
{
    // Every part of a path counts, not just the last. Device names match in either case, with an
    // extension or spaces after them, and with the superscript digits 1 to 3 (the bytes C2 B9, C2
    // B2 and C2 B3).
    const std::string refused[] = {
        "KORVINAX.EXE:evil",
        "a/C:b",
        "x::$DATA",
        "CON",
        "con",
        "Prn",
        "AUX",
        "nul",
        "COM1",
        "com9",
        "LPT1",
        "lpt9",
        "nul.txt",
        "CON.tar.gz",
        "COM1 .txt",
        "NUL ",
        "COM\xC2\xB9",
        "com\xC2\xB2.log",
        "LPT\xC2\xB3",
        "CONIN$",
        "conout$",
        "CONOUT$.txt",
        "ConIn$ .log",
        "COM0",
        "lpt0.txt",
        "a<b",
        "a>b",
        "say\"hi\"",
        "a|b",
        "a?b",
        "*.txt",
        "sub/why?/x.txt",
        "sub/AUX/x.txt",
        "foo.",
        "foo ",
        "foo. ",
        "KORVINAX.EXE.",
        "dir./x.txt",
        "dir /x.txt",
        "...",
        "a\x01"
        "b",
        "tab\there",
        "new\nline",
        std::string("a\0b", 3),
        "del\x7f",
        "c1\xC2\x85x",
        "\x1b[2Jclear",
    };
    // The cases are std::string because "a\0b" needs its length of 3; as a plain C string it would
    // end at the null and test only "a".
    for (const std::string& path : refused)
        EXPECT_FALSE(kestrun::archive::isWindowsSafePath(path)) << path;
}

TEST(EntryPath, KeepsNamesThatOnlyLookLikeDevices)
{
    // Near misses of the refused names: a second digit, a missing digit or "$", or more letters
    // around the device name. Dots and spaces may lead a part but not end it. The literal before
    // "0" is split because a hex escape would take that digit in as well.
    for (const char* path : {"COM10",
                             "LPT00",
                             "CONIN",
                             "CONOUT$x",
                             "LPT",
                             "CONSOLE.TXT",
                             "NULL",
                             "con-fig/x",
                             "AUXILIARY",
                             "xCON",
                             "COM1x",
                             ".hidden",
                             "a.b.c",
                             "...a",
                             " lead",
                             "caf\xC3\xA9.txt",
                             "KORVINAX.EXE",
                             "sub/deep/a.txt",
                             "COM\xC2\xB9"
                             "0",
                             "\xC2\xA0nbsp"})
        EXPECT_TRUE(kestrun::archive::isWindowsSafePath(path)) << path;
}
