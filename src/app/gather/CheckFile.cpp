#include "app/gather/CheckFile.h"

#include <cstdlib>

namespace vantrel {

std::optional<CheckFile> ReadCheckFile(const std::string& text) {
  CheckFile check;
  std::size_t at = 0;
  bool any = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "filename") {
      check.fileName = value;
      any = true;
    } else if (key == "size" && !value.empty() &&
               value.find_first_not_of("0123456789") == std::string::npos) {
      check.size = std::strtoll(value.c_str(), nullptr, 10);
    } else if (key == "crc32" && value.size() == 8 &&
               value.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
      check.crc32 = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
    }
  }
  if (!any) return std::nullopt;
  return check;
}

}  // namespace vantrel
