#pragma once

// The row filter's loops, as templates, and the kernel sets that compile
// them for their instruction sets: the portable set for every processor,
// the AVX2 set for the x86-64 processors that have it. The source is the
// same, so every set filters and costs a row alike; only the compiler's
// vectors differ. row_filter.cpp makes each set's tables.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filter/png/filter_type.h"
#include "filter/png/paeth.h"

namespace filter {

// One image's filter loops, compiled for its filter distance. Each loop reads only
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

namespace row_filter_loops {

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

// Always inlined, so that a kernel set's wrapper compiles it for the
// wrapper's instruction set.
template <FilterType T, std::size_t Distance, bool kStore>
[[gnu::always_inline]] inline uint64_t FilterLoop(const uint8_t* row, const uint8_t* prev,
                                                  std::size_t n, uint64_t limit, uint8_t* out) {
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

// The kernel sets: each compiles FilterLoop, through its Loop<T, Distance,
// kStore>::Run, for its instruction set. The portable set takes the
// processor's baseline.
struct Portable {
  template <FilterType T, std::size_t Distance, bool kStore>
  struct Loop {
    static uint64_t Run(const uint8_t* row, const uint8_t* prev, std::size_t n, uint64_t limit,
                        uint8_t* out) {
      return FilterLoop<T, Distance, kStore>(row, prev, n, limit, out);
    }
  };
};

#if defined(__x86_64__)
// AVX2, for the x86-64 processors that have it: twice the lanes of the SSE2
// that every x86-64 processor has, and the absolute value that Paeth's
// distances need in one instruction. The target attribute compiles it so in
// any file.
struct Avx2 {
  template <FilterType T, std::size_t Distance, bool kStore>
  struct Loop {
    __attribute__((target("avx2"))) static uint64_t Run(const uint8_t* row, const uint8_t* prev,
                                                        std::size_t n, uint64_t limit,
                                                        uint8_t* out) {
      return FilterLoop<T, Distance, kStore>(row, prev, n, limit, out);
    }
  };
};
#endif

}  // namespace row_filter_loops
}  // namespace filter
