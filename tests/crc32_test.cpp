#include "filter/png/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace filter {
namespace {

TEST(Crc32, MatchesTheIendChunk) {
  const uint8_t type[] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(Crc32(0, type), 0xAE426082u);
  // A chunk without data extends the CRC of its type by an empty span.
  EXPECT_EQ(Crc32(Crc32(0, type), std::span<const uint8_t>()), 0xAE426082u);
}

// The standard check value of CRC-32, over one span and extended piece by
// piece, as the chunk reader extends it over type and data.
TEST(Crc32, GivesTheCheckValueWholeAndInPieces) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(0, digits), 0xCBF43926u);
  const std::span<const uint8_t> all(digits);
  EXPECT_EQ(Crc32(Crc32(0, all.first(4)), all.subspan(4)), 0xCBF43926u);
}

}  // namespace
}  // namespace filter
