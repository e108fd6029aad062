// The row filters against their textbook form, and the choice among them,
// seen on the inflated row stream of encoded images.
#include "filter/encode/row_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/encode/row_filter_loops.h"
#include "support/encode_to_memory.h"
#include "support/png_chunks.h"
#include "support/reference_row_filter.h"
#include "support/test_image.h"

namespace filter {

// Test names and failures show a kernel set by its name.
void PrintTo(const RowFilterKernels& kernels, std::ostream* out) {
  *out << kernels.name;
}

namespace {

using test::ReferenceFilter;

constexpr std::size_t kDistances[] = {1, 2, 3, 4, 6, 8};
constexpr FilterType kTypes[] = {kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth};

uint64_t ReferenceCost(const std::vector<uint8_t>& filtered) {
  uint64_t cost = 0;
  for (const uint8_t v : filtered)
    cost += v < 128 ? v : 256 - v;
  return cost;
}

// The winner by the rule written out: Up first, later ones on strictly lower cost.
int ReferenceChoice(std::size_t distance, const std::vector<uint8_t>& row,
                    const std::vector<uint8_t>& prev) {
  int best = 2;
  uint64_t best_cost = ReferenceCost(ReferenceFilter(2, distance, row, prev));
  for (const int type : {4, 0, 1, 3}) {
    const uint64_t cost = ReferenceCost(ReferenceFilter(type, distance, row, prev));
    if (cost < best_cost) {
      best = type;
      best_cost = cost;
    }
  }
  return best;
}

std::vector<uint8_t> RandomRow(std::mt19937& rng, std::size_t size, int spread) {
  std::uniform_int_distribution<int> step(-spread, spread);
  std::vector<uint8_t> row(size);
  int v = 128;
  for (uint8_t& byte : row)
    byte = static_cast<uint8_t>(v += step(rng));
  return row;
}

void Load(RowFilter& row_filter, const std::vector<uint8_t>& row) {
  std::memcpy(row_filter.Row().data(), row.data(), row.size());
}

// Every kernel set this processor runs, the portable one on every machine.
class RowFilterSet : public ::testing::TestWithParam<RowFilterKernels> {};

// Every filter type at every distance matches the textbook filter, on the
// first row (zero previous row) and on a later one, whole and in two pieces
// split inside a pixel, and the choice matches the rule on rows long enough
// to cross the early-stop blocks, whether the row is filtered whole or its
// type chosen from costs alone.
TEST_P(RowFilterSet, MatchesTheReferenceForEveryTypeAndDistance) {
  std::mt19937 rng(42);
  for (const std::size_t distance : kDistances) {
    for (const int spread : {3, 40, 128}) {
      SCOPED_TRACE("distance " + std::to_string(distance) + " spread " + std::to_string(spread));
      const std::size_t size = distance * 331;
      const std::size_t split = distance * 100 + distance / 2 + 1;
      RowFilter row_filter(distance, size, GetParam());
      std::vector<uint8_t> prev(size, 0);
      for (int row_index = 0; row_index < 3; ++row_index) {
        const std::vector<uint8_t> row = RandomRow(rng, size, spread);
        Load(row_filter, row);
        for (const FilterType type : kTypes) {
          SCOPED_TRACE("type " + std::to_string(int(type)) + " row " + std::to_string(row_index));
          const std::vector<uint8_t> expected = ReferenceFilter(int(type), distance, row, prev);
          std::vector<uint8_t> out(size);
          EXPECT_EQ(row_filter.Apply(type, 0, size, out.data()), ReferenceCost(expected));
          EXPECT_EQ(out, expected);
          std::vector<uint8_t> pieces(size);
          row_filter.Apply(type, 0, split, pieces.data());
          row_filter.Apply(type, split, size - split, pieces.data() + split);
          EXPECT_EQ(pieces, expected);
        }
        const int type = ReferenceChoice(distance, row, prev);
        EXPECT_EQ(row_filter.Choose(), type);
        std::vector<uint8_t> chosen(1 + size);
        std::vector<uint8_t> scratch(size);
        row_filter.FilterRow(chosen.data(), scratch.data());
        EXPECT_EQ(chosen[0], type);
        EXPECT_TRUE(std::equal(chosen.begin() + 1, chosen.end(),
                               ReferenceFilter(type, distance, row, prev).begin()));
        prev = row;
      }
    }
  }
}

// Every filtered byte 128, the largest magnitude, over many early-stop
// blocks: the partial sums must hold a whole block of them.
TEST_P(RowFilterSet, SumsTheLargestMagnitudesWithoutOverflow) {
  for (const std::size_t distance : kDistances) {
    const std::size_t size = distance * 1000;
    RowFilter row_filter(distance, size, GetParam());
    Load(row_filter, std::vector<uint8_t>(size, 128));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(row_filter.Apply(kFilterNone, 0, size, out.data()), 128 * size)
        << "distance " << distance;
    EXPECT_EQ(row_filter.Apply(kFilterUp, 0, size, out.data()), 128 * size)
        << "distance " << distance;
  }
}

// The candidates take turns in the output row and a scratch buffer, and the
// first starts where the previous row's count of replaced winners suggests.
// Rows equal to their predecessor are won by Up alone (one winner); a new flat
// level is won by Up, then replaced by Paeth (two). Alternating the two
// sends the winner to each buffer in turn; every row must still come out
// whole, as the rule chooses it.
TEST(RowFilter, KeepsTheWinnerWhicheverBufferItEndsIn) {
  for (const std::size_t distance : kDistances) {
    SCOPED_TRACE("distance " + std::to_string(distance));
    const std::size_t size = distance * 700;
    RowFilter row_filter(distance, size);
    std::vector<uint8_t> prev(size, 0);
    std::vector<uint8_t> scratch(size);
    for (const int level : {100, 100, 200, 200, 200, 50, 50, 90}) {
      const std::vector<uint8_t> row(size, static_cast<uint8_t>(level));
      Load(row_filter, row);
      std::vector<uint8_t> chosen(1 + size);
      row_filter.FilterRow(chosen.data(), scratch.data());
      const int type = ReferenceChoice(distance, row, prev);
      EXPECT_EQ(chosen[0], type) << "level " << level;
      EXPECT_TRUE(std::equal(chosen.begin() + 1, chosen.end(),
                             ReferenceFilter(type, distance, row, prev).begin()))
          << "level " << level;
      prev = row;
    }
  }
}

// The branch-free Paeth predictor against the textbook one, ties included,
// on every triple of left, up and upper-left bytes: each odd byte of a row
// is zero, so its filtered value is minus its predictor.
TEST_P(RowFilterSet, PaethMatchesTheTextbookPredictorOnEveryTriple) {
  constexpr std::size_t kPairs = 256 * 256;
  RowFilter row_filter(1, 2 * kPairs, GetParam());
  std::vector<uint8_t> out(2 * kPairs);
  int mismatches = 0;
  for (int c = 0; c < 256; ++c) {
    for (std::size_t k = 0; k < kPairs; ++k) {
      row_filter.Row()[2 * k] = static_cast<uint8_t>(c);
      row_filter.Row()[2 * k + 1] = static_cast<uint8_t>(k);  // b
    }
    row_filter.NextRow();
    for (std::size_t k = 0; k < kPairs; ++k) {
      row_filter.Row()[2 * k] = static_cast<uint8_t>(k >> 8);  // a
      row_filter.Row()[2 * k + 1] = 0;
    }
    row_filter.Apply(kFilterPaeth, 0, 2 * kPairs, out.data());
    for (std::size_t k = 0; k < kPairs && mismatches < 10; ++k) {
      const int a = int(k >> 8), b = int(k & 255);
      const uint8_t predicted = static_cast<uint8_t>(-out[2 * k + 1]);
      if (predicted != test::PaethReference(uint8_t(a), uint8_t(b), uint8_t(c))) {
        ADD_FAILURE() << "a " << a << " b " << b << " c " << c;
        ++mismatches;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Here, RowFilterSet,
                         ::testing::ValuesIn(RowFilterKernelsHere().begin(),
                                             RowFilterKernelsHere().end()),
                         [](const ::testing::TestParamInfo<RowFilterKernels>& set) {
                           return std::string(set.param.name);
                         });

TEST(RowFilterKernelsHere, EndWithThePortableSet) {
  ASSERT_FALSE(RowFilterKernelsHere().empty());
  EXPECT_STREQ(RowFilterKernelsHere().back().name, "portable");
}

struct ChoiceCase {
  const char* name;
  std::vector<uint8_t> prev, row;
  std::vector<int> lowest;  // the candidates of least cost; the first in trial order wins
  int chosen;
};

// Rows where each candidate alone has the least cost, and rows where two tie.
const ChoiceCase kChoiceCases[] = {
    {"Up", {40, 40, 200, 80, 0, 160}, {250, 10, 20, 80, 10, 120}, {2}, 2},
    {"Paeth", {40, 250, 160, 200, 120, 160}, {120, 0, 250, 250, 120, 200}, {4}, 4},
    {"None", {20, 10, 80, 10, 200, 200}, {200, 160, 40, 10, 200, 0}, {0}, 0},
    {"Sub", {200, 0, 80, 40, 80, 10}, {20, 120, 80, 10, 20, 20}, {1}, 1},
    {"Average", {0, 40, 250, 250, 40, 160}, {250, 120, 120, 200, 80, 250}, {3}, 3},
    {"Up ties Paeth", {80, 0, 160, 0, 80, 120}, {20, 80, 160, 10, 80, 10}, {2, 4}, 2},
    {"Paeth ties None", {80, 20, 0, 200, 200, 120}, {120, 120, 250, 250, 40, 250}, {4, 0}, 4},
    {"None ties Sub", {80, 40, 80, 250, 200, 120}, {10, 10, 10, 40, 10, 250}, {0, 1}, 0},
    {"Sub ties Average", {160, 250, 80, 10, 160, 80}, {0, 120, 80, 40, 20, 20}, {1, 3}, 1},
    {"Up ties Average", {40, 40, 80, 10, 10, 80}, {40, 40, 120, 40, 20, 20}, {2, 3}, 2},
};

TEST(RowFilter, ChoosesTheCheapestAndKeepsTheEarlierOnTies) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    // The fixture itself: exactly the listed candidates share the least cost.
    uint64_t costs[5];
    for (int type = 0; type < 5; ++type)
      costs[type] = ReferenceCost(ReferenceFilter(type, 1, c.row, c.prev));
    const uint64_t least = *std::min_element(costs, costs + 5);
    for (int type = 0; type < 5; ++type) {
      const bool listed = std::find(c.lowest.begin(), c.lowest.end(), type) != c.lowest.end();
      ASSERT_EQ(costs[type] == least, listed) << "type " << type;
    }

    // A grey 8 image stores each byte as it stands, one byte a pixel.
    std::vector<Gray8> pixels;
    for (const uint8_t v : c.prev)
      pixels.push_back({v});
    for (const uint8_t v : c.row)
      pixels.push_back({v});
    const test::TestImage<Gray8> image(Rect{0, 0, 6, 2}, Gray8Model, pixels);
    // Filtered whole on the fast path, chosen from costs alone when streamed.
    for (const std::size_t budget : {kWholeStreamBudget, std::size_t{0}}) {
      SCOPED_TRACE(budget == 0 ? "streamed" : "whole stream");
      const test::PngChunks chunks =
          test::ParsePngChunks(test::EncodeToMemory(image, {.whole_stream_budget = budget}));
      const std::vector<uint8_t> rows = test::Inflate(chunks.IdatStream(), 14);
      ASSERT_EQ(rows.size(), 14u);
      EXPECT_EQ(rows[7], c.chosen);
      EXPECT_TRUE(std::equal(rows.begin() + 8, rows.end(),
                             ReferenceFilter(c.chosen, 1, c.row, c.prev).begin()));
      // The first row is filtered against a zero row.
      EXPECT_EQ(rows[0], ReferenceChoice(1, c.prev, std::vector<uint8_t>(6, 0)));
    }
  }
}

}  // namespace
}  // namespace filter
