// Entry names that stay below the base folder and those refused
#include "core/archive/EntryPath.h"

#include <gtest/gtest.h>

using kestrun::archive::safeRelativePath;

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
    for (const char* name : {"", "/", "./", "/etc/passwd", "\\abs.txt", "C:\\x.txt", "c:x.txt", "../x", "..\\x",
                             "a/../../x", "a\\..\\..\\x", "a/..", ".."})
        EXPECT_EQ(safeRelativePath(name), std::nullopt) << name;
}
