#pragma once

// The CRC-32 of zip archives and of file managers' check files, worked out
// bit by bit, apart from zlib's, which the program uses, for tests to
// check it against.

#include <cstdint>
#include <string>

namespace vantrel::testing {

inline std::uint32_t Crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace vantrel::testing
