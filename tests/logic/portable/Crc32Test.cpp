// Every copy's CRC-32 and the CRC of a whole file put together from its
// parts' CRCs, against the CRC worked out bit by bit.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "BitwiseCrc32.h"
#include "platform/portable/Crc32.h"

namespace vantrel {
namespace {

using testing::Crc32Of;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::uint32_t CrcInPieces(const std::string& bytes, std::size_t piece) {
  Crc32 checksum;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    checksum.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  return checksum.Value();
}

TEST(Crc32, IsTheCrcOfZipFiles) {
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
}

// Sizes around the steps a fast CRC takes several bytes at a time, read in
// pieces as a copy reads them, the last one short.
TEST(Crc32, OfBytesReadInPiecesIsTheirBitwiseCrc) {
  for (const std::size_t size : {1u, 3u, 7u, 8u, 9u, 31u, 33u, 4095u, 4097u, 65'537u}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    const std::uint32_t expected = Crc32Of(bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{512}, size}) {
      EXPECT_EQ(CrcInPieces(bytes, piece), expected) << size << " bytes in pieces of " << piece;
    }
  }
}

TEST(Crc32, CombinedFromPartsIsTheWholeFilesCrc) {
  const std::string bytes = RandomBytes(20'000, 7);
  for (const std::size_t cut : {0u, 1u, 511u, 512u, 10'000u, 19'999u, 20'000u}) {
    const std::string first = bytes.substr(0, cut);
    const std::string second = bytes.substr(cut);
    EXPECT_EQ(
        Crc32Combine(Crc32Of(first), Crc32Of(second), static_cast<std::int64_t>(second.size())),
        Crc32Of(bytes))
        << "cut at " << cut;
  }
}

// The CRC register of first, run on over length zero bytes, worked out as
// x^(8 length) times it modulo the polynomial, one bit at a time (bit 31 is
// x^0 in this reflected CRC): the part a combination adds to first.
std::uint32_t TimesModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

std::uint32_t ShiftedOverZeros(std::uint32_t crc, std::uint64_t length) {
  std::uint32_t power = 1u << 31;   // x^0
  std::uint32_t square = 1u << 30;  // x^1, squared to x^(2^k)
  for (std::uint64_t bits = length * 8; bits != 0; bits >>= 1) {
    if ((bits & 1) != 0) power = TimesModP(power, square);
    square = TimesModP(square, square);
  }
  return TimesModP(power, crc);
}

// A second part longer than zlib takes in one step where its lengths are
// 32 bits (Windows): what a combination adds must come out the same.
TEST(Crc32, CombinesOverSecondPartsOfAnyLength) {
  const std::uint32_t first = Crc32Of("the first part");
  const std::uint32_t second = Crc32Of("the second");
  for (const std::int64_t length :
       {std::int64_t{10}, std::int64_t{1'457'664}, std::int64_t{0x7FFF'FFFF},
        std::int64_t{0x8000'0000}, std::int64_t{0x1'0000'0005}, std::int64_t{0x3'2100'0000}}) {
    EXPECT_EQ(Crc32Combine(first, second, length),
              ShiftedOverZeros(first, static_cast<std::uint64_t>(length)) ^ second)
        << length << " bytes";
  }
  EXPECT_EQ(Crc32Combine(first, second, 0), first);
}

}  // namespace
}  // namespace vantrel
