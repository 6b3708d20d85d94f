#include "platform/portable/DosMask.h"

#include <cctype>

namespace vantrel {

namespace {

bool AsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Each name of a large directory is matched, a character at a time: two
// characters of ASCII that are the same, or that are not both letters, are
// told apart without asking the locale.
bool SameLetter(char a, char b) {
  if (a == b) return true;
  const auto x = static_cast<unsigned char>(a);
  const auto y = static_cast<unsigned char>(b);
  if (x < 0x80 && y < 0x80 && (!AsciiLetter(x) || !AsciiLetter(y))) return false;
  return std::tolower(x) == std::tolower(y);
}

// Wildcard match with one remembered star: linear in practice, never
// exponential on masks with many stars.
bool Glob(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && SameLetter(mask[m], name[n])))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  // The masks that take every name, as the window starts with.
  if (mask == "*.*" || mask == "*") return true;
  if (Glob(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return Glob(mask.substr(0, mask.size() - 2), name);
  }
  return false;
}

DosPattern SplitDosPattern(const std::string& pattern) {
  const std::size_t slash = pattern.rfind('\\');
  if (slash != std::string::npos) return {pattern.substr(0, slash + 1), pattern.substr(slash + 1)};
  if (pattern.size() >= 2 && pattern[1] == ':') return {pattern.substr(0, 2), pattern.substr(2)};
  return {"", pattern};
}

}  // namespace vantrel
