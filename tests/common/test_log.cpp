// The run's log
#include "core/common/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace kestrun;

TEST(Log, LinesAreTimestampedAndFurtherLinesIndented)
{
    test::TempDir dir;
    const std::string file = dir / "setup.log";
    ASSERT_TRUE(log::open(file));
    EXPECT_EQ(log::path(), file);
    log::write("GET /velor07/main.zip HTTP/1.1");
    log::write("Socket Error # 10061\r\nConnection refused.");
    log::close();
    log::write("after the end: nowhere");
    EXPECT_EQ(log::path(), "");

    // "YYYY-MM-DD HH:MM:SS.mmm " before each event, blanks of that width before a further line
    const std::string text = test::readFile(file);
    const auto stamped = [&](std::size_t at) {
        const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
        for (std::size_t i = 0; i < shape.size(); ++i)
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text.at(at + i)))
                                : text.at(at + i) != shape[i])
                return false;
        return true;
    };
    const std::string first = "GET /velor07/main.zip HTTP/1.1\n";
    const std::string second = "Socket Error # 10061\n" + std::string(24, ' ') + "Connection refused.\n";
    ASSERT_EQ(text.size(), 24 + first.size() + 24 + second.size()) << text;
    EXPECT_TRUE(stamped(0));
    EXPECT_EQ(text.substr(24, first.size()), first);
    EXPECT_TRUE(stamped(24 + first.size()));
    EXPECT_EQ(text.substr(48 + first.size()), second);
}

TEST(Log, AFileThatCannotBeCreatedLeavesTheRunWithoutALog)
{
    test::TempDir dir;
    EXPECT_FALSE(log::open(dir / "missing/setup.log"));
    EXPECT_EQ(log::path(), "");
    log::write("goes nowhere"); // and does not throw
}
