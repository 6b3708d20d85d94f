/*
 * Turns 64-bit numbers into the texts the window shows (comma-grouped, plain, or with a sign
 * column) and reads a leading decimal number back from text, clamping it where it would overflow.
 */
#include "platform/portable/TextFormat.h"

#include <cctype>
#include <limits>

namespace vantrel {

std::string FormatGrouped(std::int64_t value) {
  if (value == 0) return {};
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so the smallest value does not overflow.
  std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  // The first group takes whatever digits are left over from threes. 1234567 has 7 digits and 7 %
  // 3 = 1, so it gives "1", then ",234" and ",567". A count divisible by three, such as 6 digits,
  // gives a full first group of 3.
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits, i, 3);
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

std::int64_t NumberFromText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // value * 10 + digit would pass kMax exactly when value > (kMax - digit) / 10. In that case
    // the remaining digits are dropped and the result is kMax or -kMax.
    if (value > (kMax - digit) / 10) return negative ? -kMax : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string TextFromNumber(std::int64_t value) { return std::to_string(value); }

std::string SignedTextFromNumber(std::int64_t value) {
  std::string text = std::to_string(value);
  if (value >= 0) text.insert(text.begin(), ' ');
  return text;
}

}  // namespace vantrel
