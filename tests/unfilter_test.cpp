// Every unfilter kernel set this processor runs, the portable one on every
// machine, against the textbook filters.
#include "filter/decode/unfilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/reference_row_filter.h"

namespace filter {

// Test names and failures show a kernel set by its name.
void PrintTo(const UnfilterKernels& kernels, std::ostream* out) {
  *out << kernels.name;
}

namespace {

using test::PaethReference;
using test::ReferenceFilter;
using test::ReferenceUnfilter;

TEST(PaethReference, PicksTheNearestWithTiesToLeftThenAbove) {
  EXPECT_EQ(PaethReference(40, 10, 20), 40);  // pa == pc: left wins
  EXPECT_EQ(PaethReference(10, 40, 20), 40);  // pb == pc: above wins
  EXPECT_EQ(PaethReference(10, 20, 10), 20);  // above is nearest
  EXPECT_EQ(PaethReference(60, 50, 55), 55);  // upper left is nearest
  EXPECT_EQ(PaethReference(5, 10, 100), 5);
  EXPECT_EQ(PaethReference(250, 250, 0), 250);  // p = 500 does not wrap
}

TEST(UnfilterKernelsHere, EndWithThePortableSet) {
  const std::span<const UnfilterKernels> sets = UnfilterKernelsHere();
  ASSERT_FALSE(sets.empty());
  EXPECT_STREQ(sets.back().name, "portable");
}

// Every ARMv8-A processor has Advanced SIMD, so its set is always the one
// chosen there, and the arm64 tests run it.
#if defined(__aarch64__)
TEST(UnfilterKernelsHere, ChooseTheNeonSetOnArm64) {
  EXPECT_STREQ(UnfilterKernelsHere().front().name, "neon");
}
#endif

class UnfilterSet : public ::testing::TestWithParam<UnfilterKernels> {
 protected:
  std::vector<uint8_t> Unfilter(uint8_t type, int distance, const std::vector<uint8_t>& src,
                                const std::vector<uint8_t>& prev) const {
    std::vector<uint8_t> out(src.size());
    GetParam().for_distance(distance)(type, src.data(), prev.data(), out.data(), src.size());
    return out;
  }
};

// Every filter type at every distance, on random rows of one pixel and more
// (the vector kernels treat the last pixel of a row apart), on a zero
// previous row and on random ones.
TEST_P(UnfilterSet, MatchesTheReferenceForEveryTypeAndDistance) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int distance = 1; distance <= 8; ++distance) {
    const auto d = static_cast<std::size_t>(distance);
    for (const std::size_t pixels : {1, 2, 3, 17, 64, 1001}) {
      for (uint8_t type = 0; type <= kLastFilterType; ++type) {
        std::vector<uint8_t> src(pixels * d), prev(pixels * d);
        for (int trial = 0; trial < 20; ++trial) {
          for (std::size_t i = 0; i < src.size(); ++i) {
            src[i] = static_cast<uint8_t>(byte(random));
            prev[i] = static_cast<uint8_t>(trial == 0 ? 0 : byte(random));
          }
          ASSERT_EQ(Unfilter(type, distance, src, prev), ReferenceUnfilter(type, d, src, prev))
              << "type " << int{type} << " distance " << distance << " pixels " << pixels
              << " trial " << trial;
        }
      }
    }
  }
}

// Rows made of few distinct values hit the predictor's ties often.
TEST_P(UnfilterSet, PaethAgreesOnRowsFullOfTies) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> pick(0, 3);
  const uint8_t values[] = {0, 1, 128, 255};
  for (int distance = 1; distance <= 8; ++distance) {
    const std::size_t n = 840 * 5;  // a multiple of every distance
    std::vector<uint8_t> src(n), prev(n);
    for (std::size_t i = 0; i < n; ++i) {
      src[i] = values[pick(random)];
      prev[i] = values[pick(random)];
    }
    EXPECT_EQ(Unfilter(kFilterPaeth, distance, src, prev),
              ReferenceUnfilter(kFilterPaeth, static_cast<std::size_t>(distance), src, prev))
        << "distance " << distance;
  }
}

// The predictor on every triple of left, up and upper-left bytes, ties
// included: rows of pixel pairs whose first pixel is the left of the second,
// each byte lane with a triple of its own. The textbook filter makes the
// rows, the kernel must restore them: at distance 1, the narrowest, and at
// distance 8, every vector lane.
TEST_P(UnfilterSet, PaethRestoresRowsWithEveryTriple) {
  constexpr std::size_t kTriplesPerUpperLeft = 256 * 256;
  for (const std::size_t distance : {1, 8}) {
    const std::size_t n = 2 * kTriplesPerUpperLeft;
    std::vector<uint8_t> row(n), prev(n);
    int mismatches = 0;
    for (int c = 0; c < 256 && mismatches < 10; ++c) {
      for (std::size_t k = 0; k < kTriplesPerUpperLeft; ++k) {
        const std::size_t pixel = k / distance, lane = k % distance;
        const std::size_t left = 2 * pixel * distance + lane, probe = left + distance;
        row[left] = static_cast<uint8_t>(k >> 8);      // a
        row[probe] = static_cast<uint8_t>(k * 7 + c);  // what the predictor must restore
        prev[left] = static_cast<uint8_t>(c);
        prev[probe] = static_cast<uint8_t>(k);  // b
      }
      const std::vector<uint8_t> restored = Unfilter(
          kFilterPaeth, int(distance), ReferenceFilter(kFilterPaeth, distance, row, prev), prev);
      for (std::size_t i = 0; i < n && mismatches < 10; ++i) {
        if (restored[i] != row[i]) {
          ADD_FAILURE() << "distance " << distance << " c " << c << " byte " << i;
          ++mismatches;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Here, UnfilterSet,
                         ::testing::ValuesIn(UnfilterKernelsHere().begin(),
                                             UnfilterKernelsHere().end()),
                         [](const ::testing::TestParamInfo<UnfilterKernels>& instance) {
                           std::string name = instance.param.name;
                           std::erase(name, '.');
                           return name;
                         });

}  // namespace
}  // namespace filter
