#include "filter/encode/row_filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "filter/png/paeth.h"

namespace filter {

// One image's filter loops, compiled for its distance. Each loop reads only
// the unfiltered rows, so it has no dependence between iterations and the
// compiler vectorises it; it sums the cost of the filtered bytes and stops
// once a block when the sum reaches limit. The filter loops also store the
// filtered bytes; the cost loops store nothing.
struct RowFilterLoops {
  using LoopFn = uint64_t (*)(const uint8_t* row, const uint8_t* prev, std::size_t n,
                              uint64_t limit, uint8_t* out);
  LoopFn filter[5];
  LoopFn cost[5];
};

namespace {

// Bytes summed between checks of the early stop: large enough that the check
// costs nothing, small enough that a 16-bit partial sum cannot overflow
// (256 magnitudes of at most 128), so the sums vectorise in 16-bit lanes.
constexpr std::size_t kCostBlock = 256;

template <FilterType T>
inline uint8_t Predict(uint8_t left, uint8_t up, uint8_t up_left) {
  if constexpr (T == kFilterNone) {
    return 0;
  } else if constexpr (T == kFilterSub) {
    return left;
  } else if constexpr (T == kFilterUp) {
    return up;
  } else if constexpr (T == kFilterAverage) {
    return static_cast<uint8_t>((left + up) >> 1);
  } else {
    return PaethPredictor(left, up, up_left);
  }
}

// min(v, 256 - v): the magnitude of v read as a signed 8-bit number.
inline uint8_t Magnitude(uint8_t v) {
  return std::min(v, static_cast<uint8_t>(-v));
}

// The bytes left of a row's start are the padding before it, so the index
// to the left is signed: i - distance in size_t would wrap past the end of
// memory.
template <FilterType T, std::size_t Distance>
inline uint8_t Filtered(const uint8_t* row, const uint8_t* prev, std::size_t i) {
  const auto at = static_cast<std::ptrdiff_t>(i);
  constexpr auto kLeft = static_cast<std::ptrdiff_t>(Distance);
  return static_cast<uint8_t>(row[at] - Predict<T>(row[at - kLeft], prev[at], prev[at - kLeft]));
}

template <FilterType T, std::size_t Distance, bool kStore>
uint64_t FilterLoop(const uint8_t* row, const uint8_t* prev, std::size_t n, uint64_t limit,
                    uint8_t* out) {
  uint64_t total = 0;
  for (std::size_t start = 0; start < n && total < limit; start += kCostBlock) {
    const std::size_t end = std::min(n, start + kCostBlock);
    uint16_t sum = 0;
    for (std::size_t i = start; i < end; ++i) {
      const uint8_t v = Filtered<T, Distance>(row, prev, i);
      if constexpr (kStore) out[i] = v;
      sum = static_cast<uint16_t>(sum + Magnitude(v));
    }
    total += sum;
  }
  return total;
}

template <std::size_t Distance, bool kStore>
constexpr std::array<RowFilterLoops::LoopFn, 5> MakeLoops() {
  return {FilterLoop<kFilterNone, Distance, kStore>, FilterLoop<kFilterSub, Distance, kStore>,
          FilterLoop<kFilterUp, Distance, kStore>, FilterLoop<kFilterAverage, Distance, kStore>,
          FilterLoop<kFilterPaeth, Distance, kStore>};
}

template <std::size_t Distance>
constexpr RowFilterLoops MakeLoops() {
  RowFilterLoops loops{};
  std::ranges::copy(MakeLoops<Distance, true>(), loops.filter);
  std::ranges::copy(MakeLoops<Distance, false>(), loops.cost);
  return loops;
}

constexpr RowFilterLoops kLoops1 = MakeLoops<1>();
constexpr RowFilterLoops kLoops2 = MakeLoops<2>();
constexpr RowFilterLoops kLoops3 = MakeLoops<3>();
constexpr RowFilterLoops kLoops4 = MakeLoops<4>();
constexpr RowFilterLoops kLoops6 = MakeLoops<6>();
constexpr RowFilterLoops kLoops8 = MakeLoops<8>();

const RowFilterLoops* LoopsFor(std::size_t distance) {
  switch (distance) {
    case 1:
      return &kLoops1;
    case 2:
      return &kLoops2;
    case 3:
      return &kLoops3;
    case 4:
      return &kLoops4;
    case 6:
      return &kLoops6;
    default:
      return &kLoops8;
  }
}

// The candidates in the order they are tried: cost(type, limit) sums one,
// and won() is told each time one becomes the best so far. A later candidate
// wins only on a strictly lower cost, and a sum that reaches the best so far
// cannot win, so it may stop there; a winner has always run to the end of
// the row.
template <class Cost, class Won>
FilterType ChooseBy(Cost cost, Won won) {
  constexpr FilterType kCandidateOrder[] = {kFilterUp, kFilterPaeth, kFilterNone, kFilterSub,
                                            kFilterAverage};
  FilterType best = kCandidateOrder[0];
  uint64_t best_cost = UINT64_MAX;
  for (const FilterType type : kCandidateOrder) {
    const uint64_t sum = cost(type, best_cost);
    if (sum < best_cost) {
      best = type;
      best_cost = sum;
      won();
    }
  }
  return best;
}

}  // namespace

RowFilter::RowFilter(std::size_t distance, std::size_t row_bytes)
    : row_bytes_(row_bytes), loops_(LoopsFor(distance)) {
  const std::size_t stride = kPad + row_bytes;
  storage_ = std::make_unique<uint8_t[]>(2 * stride);  // zeroed: padding and first previous row
  current_ = storage_.get() + kPad;
  previous_ = storage_.get() + stride + kPad;
}

void RowFilter::FilterRow(uint8_t* out, uint8_t* scratch) {
  uint8_t* const output_row = out + 1;
  uint8_t* trial = odd_wins_ ? output_row : scratch;
  uint8_t* best_bytes = odd_wins_ ? scratch : output_row;
  int wins = 0;
  const FilterType best = ChooseBy(
      [&](FilterType type, uint64_t limit) {
        return loops_->filter[static_cast<int>(type)](current_, previous_, row_bytes_, limit,
                                                      trial);
      },
      [&] {
        std::swap(best_bytes, trial);
        ++wins;
      });
  out[0] = static_cast<uint8_t>(best);
  if (best_bytes != output_row) std::memcpy(output_row, best_bytes, row_bytes_);
  odd_wins_ = wins % 2 == 1;
  NextRow();
}

FilterType RowFilter::Choose() const {
  return ChooseBy(
      [&](FilterType type, uint64_t limit) {
        return loops_->cost[static_cast<int>(type)](current_, previous_, row_bytes_, limit,
                                                    nullptr);
      },
      [] {});
}

uint64_t RowFilter::Apply(FilterType type, std::size_t begin, std::size_t count,
                          uint8_t* out) const {
  return loops_->filter[static_cast<int>(type)](current_ + begin, previous_ + begin, count,
                                                UINT64_MAX, out);
}

void RowFilter::NextRow() {
  std::swap(current_, previous_);
}

}  // namespace filter
