#pragma once

// The CRC-32 that zip archives and file managers' .crc files use
// (polynomial 0xEDB88320, reflected, starting and ending inverted): updated
// over bytes as they are copied, and two CRCs of adjoining runs of bytes
// combined into the CRC of both, so that the parts of a file give the CRC
// of the whole file without reading it again.

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The CRC of the bytes so far (0 before the first) with size more bytes.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

// The CRC of a run of bytes whose first bytes have the CRC first and whose
// following secondLength bytes have the CRC second.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength);

// The CRC of a file's bytes as they pass by, piece by piece.
class Crc32 {
 public:
  void Add(const char* bytes, std::size_t size) { value_ = Crc32Update(value_, bytes, size); }
  std::uint32_t Value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace vantrel
