#pragma once

// File masks as DOS reads them: "*" stands for any run of characters, "?"
// for any one character, and case does not matter. A mask ending in ".*"
// also matches a name without a dot, so "*.*" matches every name.

#include <string>
#include <string_view>

namespace vantrel {

bool MatchesDosMask(std::string_view mask, std::string_view name);

// A listing pattern split into its directory and its mask:
// "c:\dir\*.txt" -> {"c:\dir\", "*.txt"}; "a:*.*" -> {"a:", "*.*"}.
struct DosPattern {
  std::string directory;
  std::string mask;
};
DosPattern SplitDosPattern(const std::string& pattern);

}  // namespace vantrel
