#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// What a check file (GAME.CRC) says: the joined file's name, size and CRC-32.
struct CheckFile {
  std::string fileName;
  std::int64_t size = -1;
  std::optional<std::uint32_t> crc32;
};
std::optional<CheckFile> ReadCheckFile(const std::string& text);

}  // namespace vantrel
