#pragma once

// The CRC-32 that zip, PKZIP-era DOS tools and file managers show (the
// IEEE 802.3 polynomial, reflected), computed piece by piece as a file's
// bytes pass by.

#include <cstddef>
#include <cstdint>

namespace vantrel {

class Crc32 {
 public:
  void Add(const char* bytes, std::size_t size);
  std::uint32_t Value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace vantrel
