// The rules of the integer field
#include "wizard/IntegerText.h"

#include <algorithm>

namespace kestrun::wizard {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSign(char c)
{
    return c == '+' || c == '-';
}

} // namespace

bool integerAcceptsTyped(std::string_view text, std::size_t selectionStart, std::size_t selectionLength, char c)
{
    if (isDigit(c))
        return true;
    if (!isSign(c) || selectionStart != 0)
        return false;
    // the sign already there may be the one the typed sign replaces
    const std::string_view kept = text.substr(std::min(selectionLength, text.size()));
    return kept.find(c) == std::string_view::npos;
}

std::string integerKeepAccepted(std::string_view text)
{
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return isDigit(c) || isSign(c); });
    return kept;
}

std::int32_t integerValueOf(std::string_view text)
{
    // one optional sign, then digits only: "+-5", "--5" and " 5" are not numbers
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = !text.empty() && isSign(text.front()) ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return 0;
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

std::string integerFocusOutText(std::string_view text)
{
    return std::to_string(integerValueOf(text));
}

} // namespace kestrun::wizard
