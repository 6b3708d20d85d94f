#pragma once

// Conversions between numbers and the texts the window shows.

#include <cstdint>
#include <string>

namespace vantrel {

// Digits in groups of three separated by commas, no leading zeros; 0 gives
// an empty text (the pattern "###,###,###,###").
std::string FormatGrouped(std::int64_t value);

// The decimal value of a text of digits; leading spaces and a sign are
// allowed, reading stops at the first other character, and a text without
// digits is 0.
std::int64_t NumberFromText(const std::string& text);

// The shortest decimal text ("6", "45").
std::string TextFromNumber(std::int64_t value);

// As TextFromNumber, with a space before a number that is not negative.
std::string SignedTextFromNumber(std::int64_t value);

}  // namespace vantrel
