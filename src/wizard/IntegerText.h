// The rules of the integer field (PROXY_POORT): what typing accepts, what a paste keeps, what the text is worth
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::wizard {

// Whether typing c into text, replacing the selection [selectionStart, selectionStart + selectionLength), is
// accepted: digits anywhere; "+" or "-" only at the start and only while the text holds no sign of that kind.
// Other printable characters are refused; editing keys are not characters and are not asked about.
bool integerAcceptsTyped(std::string_view text, std::size_t selectionStart, std::size_t selectionLength, char c);

// The text with every character removed that the field does not accept (after a paste or a drop): digits and
// signs are kept.
std::string integerKeepAccepted(std::string_view text);

// The text read as a signed 32-bit decimal integer with one optional leading sign, or 0 when it is not one.
std::int32_t integerValueOf(std::string_view text);

// The text the field shows once it loses the focus: the plain decimal form of its value.
std::string integerFocusOutText(std::string_view text);

} // namespace kestrun::wizard
