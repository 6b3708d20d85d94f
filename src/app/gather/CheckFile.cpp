/*
 * Reads the key=value lines of a check file into a CheckFile (filename, size and crc32). Lines
 * without '=' and other keys are passed over, and a later valid line of a key replaces an earlier
 * one.
 */
#include "app/gather/CheckFile.h"

#include <cstdlib>

#include "app/gather/ListText.h"

namespace vantrel {

std::optional<CheckFile> ReadCheckFile(const std::string& text) {
  CheckFile check;
  bool any = false;
  for (const std::string& line : TextLines(text)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "filename") {
      check.fileName = value;
      any = true;
    } else if (key == "size" && !value.empty() &&
               value.find_first_not_of("0123456789") == std::string::npos) {
      // Size stays -1 unless its value is digits only. strtoll clamps a number too large to
      // LLONG_MAX.
      check.size = std::strtoll(value.c_str(), nullptr, 10);
    } else if (key == "crc32") {
      if (const std::optional<std::uint32_t> crc = Hex32(value)) check.crc32 = crc;
    }
  }
  // Without a filename line the text counts as no check file, even when it has a size and a crc32.
  if (!any) return std::nullopt;
  return check;
}

}  // namespace vantrel
