// Message formatting and the build settings
#include "core/common/Format.h"
#include "core/common/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kestrun;

TEST(Format, CodeTextHasNoBlankBeforeTheNumberAndOneAfterTheColon)
{
    EXPECT_EQ(formatCodeText(206, "HTTP/1.1 206 Partial Content"), "206: HTTP/1.1 206 Partial Content");
    EXPECT_EQ(formatCodeText(-1, ""), "-1: ");
}

TEST(Format, PlaceholdersAreReplacedOnceAndValuesInsertedLiterally)
{
    EXPECT_EQ(formatString("Cannot create file %s", "C:\\a%s\\b"), "Cannot create file C:\\a%s\\b");
    EXPECT_EQ(formatString("no placeholder", "x"), "no placeholder");
    EXPECT_EQ(formatNumber("Socket Error # %d", 10061), "Socket Error # 10061");
}

TEST(Format, EveryLineBreakBecomesOneLineFeed)
{
    EXPECT_EQ(withLineFeeds("De installatie is niet voltooid.\rBent u zeker ?"),
              "De installatie is niet voltooid.\nBent u zeker ?");
    EXPECT_EQ(withLineFeeds("Socket Error # 10061\r\nConnection refused."),
              "Socket Error # 10061\nConnection refused.");
    EXPECT_EQ(withLineFeeds("a\nb\r\r\nc\r"), "a\nb\n\nc\n");
}

TEST(Settings, DownloadBaseComesFromTheEnvironmentWhenSet)
{
    {
        test::ScopedEnv env("KESTRUN_DOWNLOAD_BASE", "http://127.0.0.1:8080/velor07/");
        EXPECT_EQ(downloadBaseAddress(), "http://127.0.0.1:8080/velor07/");
    }
    test::ScopedEnv env("KESTRUN_DOWNLOAD_BASE", "");
    EXPECT_EQ(downloadBaseAddress(), "http://download.kestrun.example/velor07/");
    EXPECT_EQ(archivePassword().size(), 8u);
}
