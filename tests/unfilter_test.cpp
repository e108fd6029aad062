#include "filter/decode/unfilter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace filter {
namespace {

TEST(PaethReference, PicksTheNearestWithTiesToLeftThenAbove) {
  EXPECT_EQ(PaethReference(40, 10, 20), 40);  // pa == pc: left wins
  EXPECT_EQ(PaethReference(10, 40, 20), 40);  // pb == pc: above wins
  EXPECT_EQ(PaethReference(10, 20, 10), 20);  // above is nearest
  EXPECT_EQ(PaethReference(60, 50, 55), 55);  // upper left is nearest
  EXPECT_EQ(PaethReference(5, 10, 100), 5);
  EXPECT_EQ(PaethReference(250, 250, 0), 250);  // p = 500 does not wrap
}

// Every filter type at every distance, on random rows of one pixel and more,
// against the byte-at-a-time form.
TEST(Unfilter, MatchesTheReferenceForEveryTypeAndDistance) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int distance = 1; distance <= 8; ++distance) {
    const UnfilterRowFn unfilter = UnfilterFor(distance);
    for (std::size_t pixels : {1, 2, 3, 17, 64, 1001}) {
      const std::size_t n = pixels * static_cast<std::size_t>(distance);
      for (uint8_t type = 0; type <= kLastFilterType; ++type) {
        std::vector<uint8_t> src(n), prev(n), ours(n), reference(n);
        for (int trial = 0; trial < 20; ++trial) {
          for (std::size_t i = 0; i < n; ++i) {
            src[i] = static_cast<uint8_t>(byte(random));
            prev[i] = static_cast<uint8_t>(trial == 0 ? 0 : byte(random));
          }
          unfilter(type, src.data(), prev.data(), ours.data(), n);
          UnfilterRowReference(type, src.data(), prev.data(), reference.data(), n, distance);
          ASSERT_EQ(ours, reference) << "type " << int{type} << " distance " << distance
                                     << " length " << n << " trial " << trial;
        }
      }
    }
  }
}

// Rows made of few distinct values hit the predictor's ties often.
TEST(Unfilter, PaethAgreesOnRowsFullOfTies) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> pick(0, 3);
  const uint8_t values[] = {0, 1, 128, 255};
  for (int distance : {1, 3, 4, 8}) {
    const std::size_t n = 4200;  // a multiple of every distance
    std::vector<uint8_t> src(n), prev(n), ours(n), reference(n);
    for (std::size_t i = 0; i < n; ++i) {
      src[i] = values[pick(random)];
      prev[i] = values[pick(random)];
    }
    UnfilterFor(distance)(kFilterPaeth, src.data(), prev.data(), ours.data(), n);
    UnfilterRowReference(kFilterPaeth, src.data(), prev.data(), reference.data(), n, distance);
    EXPECT_EQ(ours, reference) << "distance " << distance;
  }
}

}  // namespace
}  // namespace filter
