#include "filter/encode/row_filter.h"

#include <cstring>
#include <utility>

#include "filter/encode/row_filter_loops.h"
#include "filter/image/memory_size.h"

namespace filter {

namespace {

// The loops as the compiler vectorises them for the processor's baseline.
struct Portable {
  template <FilterType T, std::size_t Distance, bool kStore>
  struct Loop {
    static uint64_t Run(const uint8_t* row, const uint8_t* prev, std::size_t n, uint64_t limit,
                        uint8_t* out) {
      return row_filter_loops::FilterLoop<T, Distance, kStore>(row, prev, n, limit, out);
    }
  };
};

constexpr RowFilterKernels kPortable{"portable", row_filter_loops::LoopsFor<Portable>};

#if defined(__x86_64__)
constexpr RowFilterKernels kAllKernels[] = {{"avx2", row_filter_loops::Avx2LoopsFor}, kPortable};

std::span<const RowFilterKernels> KernelsOfThisProcessor() {
  __builtin_cpu_init();
  return std::span(kAllKernels).subspan(__builtin_cpu_supports("avx2") ? 0 : 1);
}
#else
constexpr RowFilterKernels kAllKernels[] = {kPortable};

std::span<const RowFilterKernels> KernelsOfThisProcessor() {
  return kAllKernels;
}
#endif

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

std::span<const RowFilterKernels> RowFilterKernelsHere() {
  static const std::span<const RowFilterKernels> here = KernelsOfThisProcessor();
  return here;
}

RowFilter::RowFilter(FilterDistance distance, std::size_t row_bytes)
    : RowFilter(distance, row_bytes, RowFilterKernelsHere().front()) {}

RowFilter::RowFilter(FilterDistance distance, std::size_t row_bytes,
                     const RowFilterKernels& kernels)
    : row_bytes_(row_bytes), loops_(kernels.for_distance(distance)) {
  const std::size_t stride = MemorySize(uint64_t{kPad} + row_bytes);
  // zeroed: padding and first previous row
  storage_ = std::make_unique<uint8_t[]>(MemorySize(2 * uint64_t{stride}));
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
