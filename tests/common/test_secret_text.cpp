// Text that must not outlive its use
#include "core/common/SecretText.h"

#include <gtest/gtest.h>

using kestrun::SecretText;

TEST(SecretText, CopiesMovesAndGrowsLikeText)
{
    SecretText secret("pass");
    secret.append("word and more than a small buffer holds, so that it has to grow");
    EXPECT_EQ(secret.view(), "password and more than a small buffer holds, so that it has to grow");
    const SecretText copy = secret;
    SecretText moved = std::move(secret);
    EXPECT_TRUE(secret.empty()); // NOLINT: the moved-from secret is empty, not a second copy
    EXPECT_EQ(moved.view(), copy.view());
    moved = SecretText("other");
    EXPECT_EQ(moved.view(), "other");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    std::string plain = "s3cret";
    kestrun::wipe(plain);
    EXPECT_TRUE(plain.empty());
}
