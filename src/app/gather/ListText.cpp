/*
 * Splits text into lines without their LF or CR LF, and reads a number only from exactly eight hex
 * digits.
 */
#include "app/gather/ListText.h"

#include <cstdlib>

namespace vantrel {

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // The loop ends at the text's end, so a final LF adds no empty line: "a\nb\n" gives two lines.
    at = end + 1;
  }
  return lines;
}

std::optional<std::uint32_t> Hex32(const std::string& text) {
  if (text.size() != 8 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
    return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace vantrel
