#pragma once

// What the readers of the texts written beside a set share: the contents
// list and the check files, as the program wrote them or as an editor on
// another system saved them again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The lines of a text, each without its LF or CR LF.
std::vector<std::string> TextLines(const std::string& text);

// A number of exactly eight hex digits (a CRC-32, a volume serial); nothing
// for any other text.
std::optional<std::uint32_t> Hex32(const std::string& text);

}  // namespace vantrel
