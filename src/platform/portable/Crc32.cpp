#include "platform/portable/Crc32.h"

#include <array>

namespace vantrel {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

// A 32 x 32 matrix over GF(2), one column a word: the CRC register's change
// over a run of zero bits.
using Matrix = std::array<std::uint32_t, 32>;

std::uint32_t Times(const Matrix& matrix, std::uint32_t vector) {
  std::uint32_t sum = 0;
  for (int i = 0; vector != 0; ++i, vector >>= 1)
    if ((vector & 1) != 0) sum ^= matrix[static_cast<std::size_t>(i)];
  return sum;
}

Matrix Squared(const Matrix& matrix) {
  Matrix square{};
  for (std::size_t i = 0; i < 32; ++i) square[i] = Times(matrix, matrix[i]);
  return square;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// Shifts the first CRC over secondLength zero bytes, by squaring the
// one-bit step, then adds the second.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength) {
  if (secondLength <= 0) return first;
  Matrix odd{};  // one zero bit
  odd[0] = kPolynomial;
  for (std::size_t i = 1; i < 32; ++i) odd[i] = std::uint32_t{1} << (i - 1);
  Matrix even = Squared(odd);  // two zero bits
  odd = Squared(even);         // four zero bits
  auto length = static_cast<std::uint64_t>(secondLength);
  for (;;) {
    even = Squared(odd);
    if ((length & 1) != 0) first = Times(even, first);
    length >>= 1;
    if (length == 0) break;
    odd = Squared(even);
    if ((length & 1) != 0) first = Times(odd, first);
    length >>= 1;
    if (length == 0) break;
  }
  return first ^ second;
}

}  // namespace vantrel
