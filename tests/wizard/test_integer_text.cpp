// The integer field's rules: typing, pasting, its value and its text after focus-out
#include "wizard/IntegerText.h"

#include <gtest/gtest.h>

using namespace kestrun::wizard;

TEST(IntegerText, TypingRules)
{
    const struct
    {
        const char* text;
        std::size_t start, length;
        char typed;
        bool accepted;
    } cases[] = {
        {"", 0, 0, '7', true},     {"12", 1, 0, '0', true},                           // digits anywhere
        {"", 0, 0, 'a', false},    {"", 0, 0, ' ', false},    {"", 0, 0, '.', false}, // other printable characters
        {"", 0, 0, '-', true},     {"", 0, 0, '+', true},                             // a sign first
        {"12", 1, 0, '-', false},  {"12", 2, 0, '+', false},                          // a sign elsewhere
        {"-12", 0, 0, '-', false}, {"+12", 0, 0, '+', false},                         // a second sign of the same kind
        {"+12", 0, 0, '-', true},                                                     // one of the other kind, first
        {"-12", 0, 1, '-', true}, // replacing the sign that is there
    };
    for (const auto& c : cases)
        EXPECT_EQ(integerAcceptsTyped(c.text, c.start, c.length, c.typed), c.accepted)
            << '"' << c.text << "\" at " << c.start << " + " << c.typed;
}

TEST(IntegerText, APasteKeepsDigitsAndSigns)
{
    EXPECT_EQ(integerKeepAccepted("80 80\t"), "8080");
    EXPECT_EQ(integerKeepAccepted("port: -12a"), "-12");
    EXPECT_EQ(integerKeepAccepted("+-5"), "+-5");
}

TEST(IntegerText, ValueIsASigned32BitNumberOrZero)
{
    const struct
    {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"8080", 8080},     {"", 0},
        {"+", 0},           {"-", 0},
        {"-80", -80},       {"+80", 80},
        {"007", 7},         {"2147483647", 2147483647},
        {"2147483648", 0},  {"-2147483648", INT32_MIN},
        {"-2147483649", 0}, {"99999999999999999999", 0},
        {"+-5", 0},         {"--5", 0},
        {" 5", 0},          {"5 ", 0},
        {"65536", 65536},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integerValueOf(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntegerText, FocusOutShowsThePlainValue)
{
    EXPECT_EQ(integerFocusOutText(""), "0");
    EXPECT_EQ(integerFocusOutText("+0080"), "80");
    EXPECT_EQ(integerFocusOutText("-"), "0");
}
