#pragma once

// File masks as DOS reads them: "*" stands for any run of characters, "?"
// for any one character, and case does not matter. A mask ending in ".*"
// also matches a name without a dot, so "*.*" matches every name.

#include <string_view>

namespace vantrel {

bool MatchesDosMask(std::string_view mask, std::string_view name);

}  // namespace vantrel
