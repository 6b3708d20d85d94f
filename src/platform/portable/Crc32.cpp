#include "platform/portable/Crc32.h"

#include <zlib.h>

#include <limits>

namespace vantrel {

// zlib's CRC-32 is the same CRC, worked out several bytes a step: every byte
// of every copy passes through here, so its speed is the copy run's.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

// zlib takes the length as a z_off_t, which is 32 bits on Windows: a longer
// second run shifts the first CRC over zeros (a CRC of 0 adds nothing) a
// piece at a time.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength) {
  if (secondLength <= 0) return first;
  constexpr std::int64_t kLongest = std::numeric_limits<z_off_t>::max();
  uLong crc = first;
  for (; secondLength > kLongest; secondLength -= kLongest)
    crc = crc32_combine(crc, 0, static_cast<z_off_t>(kLongest));
  return static_cast<std::uint32_t>(crc32_combine(crc, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace vantrel
