#include "filter/encode/row_filter.h"

#include <cstring>
#include <utility>

#include "filter/cpu/cpu_features.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/row_filter_loops.h"
#include "filter/image/memory_size.h"

namespace filter {

namespace {

// The loops of one filter distance, each Set::Loop<T, Distance, kStore>::Run:
// a kernel set's compiled copy of FilterLoop.
template <class Set, std::size_t Distance>
constexpr RowFilterLoops MakeLoops() {
  RowFilterLoops loops{};
  constexpr FilterType kTypes[] = {kFilterNone, kFilterSub, kFilterUp, kFilterAverage,
                                   kFilterPaeth};
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    ((loops.filter[k] = &Set::template Loop<kTypes[k], Distance, true>::Run), ...);
    ((loops.cost[k] = &Set::template Loop<kTypes[k], Distance, false>::Run), ...);
  }
  (std::make_index_sequence<5>());
  return loops;
}

// The loops of every filter distance for one set, picked by distance.
template <class Set>
const RowFilterLoops* LoopsFor(FilterDistance distance) {
  static constexpr RowFilterLoops kLoops1 = MakeLoops<Set, 1>();
  static constexpr RowFilterLoops kLoops2 = MakeLoops<Set, 2>();
  static constexpr RowFilterLoops kLoops3 = MakeLoops<Set, 3>();
  static constexpr RowFilterLoops kLoops4 = MakeLoops<Set, 4>();
  static constexpr RowFilterLoops kLoops6 = MakeLoops<Set, 6>();
  static constexpr RowFilterLoops kLoops8 = MakeLoops<Set, 8>();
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

constexpr RowFilterKernels kPortable{"portable", LoopsFor<row_filter_loops::Portable>};

#if defined(__x86_64__)
constexpr RowFilterKernels kAllKernels[] = {{"avx2", LoopsFor<row_filter_loops::Avx2>}, kPortable};

std::span<const RowFilterKernels> KernelsOfThisProcessor() {
  return std::span(kAllKernels).subspan(CpuHas(CpuFeature::kAvx2) ? 0 : 1);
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

void RowFilter::FilterRows(RowSource& rows, uint32_t count, uint8_t* out, uint8_t* scratch) {
  const std::size_t row_size = 1 + row_bytes_;
  for (uint32_t row = 0; row < count; ++row) {
    rows.Convert(row, current_);
    FilterRow(out + std::size_t{row} * row_size, scratch);
  }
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
