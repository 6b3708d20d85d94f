#include "app/set/PartNames.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace vantrel {

namespace {

// The characters of a name DOS allows in a short name, in upper case.
std::string DosCharacters(std::string_view text, std::size_t most) {
  static constexpr std::string_view kAllowed = "!#$&'()-@^_`{}~";
  std::string kept;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (kept.size() == most) break;
    if (std::isalnum(u) != 0 && u < 0x80)
      kept += static_cast<char>(std::toupper(u));
    else if (kAllowed.find(c) != std::string_view::npos)
      kept += c;
  }
  return kept;
}

// DOS takes these names as devices, whatever their extension: NUL.001
// would read and write nothing, CON.001 the screen and keyboard.
bool IsDeviceName(const std::string& base) {
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// The base itself when isFree says it is, else the first of base~1,
// base~2, ... that is, cut so that it keeps to 8 characters.
std::string FirstFree(const std::string& base,
                      const std::function<bool(const std::string&)>& isFree) {
  if (isFree(base)) return base;
  for (int n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    const std::string candidate = base.substr(0, 8 - tail.size()) + tail;
    if (isFree(candidate)) return candidate;
  }
}

}  // namespace

std::string DosShortName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  std::string base =
      DosCharacters(std::string_view(name).substr(0, hasExtension ? dot : name.size()), 8);
  if (base.empty()) base = "FILE";
  if (IsDeviceName(base)) base += "_";
  const std::string extension =
      hasExtension ? DosCharacters(std::string_view(name).substr(dot + 1), 3) : std::string();
  return extension.empty() ? base : base + "." + extension;
}

std::string FreeDosName(const std::string& name,
                        const std::function<bool(const std::string&)>& taken) {
  const std::string shortName = DosShortName(name);
  const std::size_t dot = shortName.find('.');
  const std::string extension = dot == std::string::npos ? "" : shortName.substr(dot);
  return FirstFree(shortName.substr(0, dot),
                   [&](const std::string& base) { return !taken(base + extension); }) +
         extension;
}

std::string PartName(const std::string& stem, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return stem + "." + digits;
}

std::string JoinBatchName(const std::string& stem) { return stem + ".BAT"; }
std::string CheckFileName(const std::string& stem) { return stem + ".CRC"; }

std::string PickStem(const std::string& name,
                     const std::function<bool(const std::string&)>& taken) {
  const std::string shortName = DosShortName(name);
  return FirstFree(shortName.substr(0, shortName.find('.')), [&](const std::string& stem) {
    if (taken(JoinBatchName(stem)) || taken(CheckFileName(stem))) return false;
    for (int number = 1; number <= kMostParts; ++number)
      if (taken(PartName(stem, number))) return false;
    return true;
  });
}

}  // namespace vantrel
