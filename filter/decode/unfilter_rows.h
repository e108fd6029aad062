#pragma once

// What the unfilter kernel sets share. Each set is a file of its own,
// compiled for its instruction set, that holds its whole row: the portable
// set in unfilter.cpp, SSE4.1 in unfilter_sse41.cpp, Advanced SIMD in
// unfilter_neon.cpp. A set's row function does a pixel's arithmetic in its
// lanes and hands it to UnfilterInLanes here (the portable set to
// UnfilterRowBy), which brings the rest: the filter-type switch, None and
// Up, the word loads and stores around each pixel step (StepPixels), the
// portable loops a byte at a time (CarryLeft) and Paeth's runs at one byte
// a pixel (PaethOneByteInRuns).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/decode/unfilter.h"
#include "filter/png/filter_type.h"
#include "filter/png/paeth.h"

namespace filter::unfilter_rows {

// Undoes a filter whose predictor looks at the byte to the left: the
// `Distance` previous results stay in registers instead of being read back from dst.
template <int Distance, class Predictor>
inline void CarryLeft(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                      uint8_t* __restrict dst, std::size_t n, Predictor predict) {
  int left[Distance] = {};
  int upper_left[Distance] = {};
  for (std::size_t i = 0; i < n; i += Distance) {
    for (int k = 0; k < Distance; ++k) {
      const int above = prev[i + k];
      const int value = (src[i + k] + predict(left[k], above, upper_left[k])) & 0xFF;
      dst[i + k] = static_cast<uint8_t>(value);
      left[k] = value;
      upper_left[k] = above;
    }
  }
}

// Sub, Average or Paeth, a byte at a time, for every processor.
template <int Distance, FilterType T>
inline void UnfilterBytes(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
  if constexpr (T == kFilterSub) {
    CarryLeft<Distance>(src, prev, dst, n, [](int a, int, int) { return a; });
  } else if constexpr (T == kFilterAverage) {
    CarryLeft<Distance>(src, prev, dst, n, [](int a, int b, int) { return (a + b) >> 1; });
  } else {
    CarryLeft<Distance>(src, prev, dst, n,
                        [](int a, int b, int c) { return PaethPredictor(a, b, c); });
  }
}

// Paeth at one byte a pixel, with the chain from one result to the next cut
// to two selects. With the byte above b and the upper left c fixed, the
// prediction is the left byte a unless a lies strictly within two bounds,
// and there it is b or c by the side of a split that a lies on. Where
// e = b - c >= 0, a wins unless c - 2e < a < b, and within, b wins where
// 2(a - c) >= -e, that is a >= c - floor(e / 2); where e < 0 all of it is
// mirrored about c. Bounds, split and the sums that b and c give come from
// the row above and the filtered bytes alone: a first pass works them out
// for a run of bytes without a chain, in a vector set's lanes, and the
// second runs the chain.
template <std::size_t kRun>
struct PaethRun {
  int16_t inner_low[kRun];    // the lowest a strictly within the bounds
  uint16_t width[kRun];       // how many values of a lie within them
  int16_t split[kRun];        // within them, a >= split gives from_split
  uint8_t from_split[kRun];   // the result where a >= split
  uint8_t below_split[kRun];  // the result where a < split
};

template <std::size_t kRun>
inline void PaethBoundsOf(int b, int c, int filtered, std::size_t i, PaethRun<kRun>& run) {
  const int e = b - c;
  const int pa = e < 0 ? -e : e;
  run.inner_low[i] = static_cast<int16_t>(c - (e < 0 ? pa : 2 * pa) + 1);
  run.width[i] = static_cast<uint16_t>(pa == 0 ? 0 : 3 * pa - 1);
  run.split[i] = static_cast<int16_t>(e < 0 ? c + (pa >> 1) + 1 : c - (pa >> 1));
  run.from_split[i] = static_cast<uint8_t>(filtered + (e < 0 ? c : b));
  run.below_split[i] = static_cast<uint8_t>(filtered + (e < 0 ? b : c));
}

// Bytes i < n of a run whose upper-left bytes are above_left[i].
template <std::size_t kRun>
inline void PaethBounds(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                        const uint8_t* __restrict above_left, std::size_t n, PaethRun<kRun>& run) {
  for (std::size_t i = 0; i < n; ++i)
    PaethBoundsOf(prev[i], above_left[i], src[i], i, run);
}

// The chain's two selects, which the data decides about as often one way
// as the other: conditional moves, where the compilers would branch.
inline int AtLeastOr(int a, int split, int yes, int no) {
#if defined(__x86_64__)
  __asm__("cmpl %[split], %[a]\n\tcmovgel %[yes], %[no]"
          : [no] "+r"(no)
          : [a] "r"(a), [split] "r"(split), [yes] "r"(yes)
          : "cc");
  return no;
#elif defined(__aarch64__)
  int chosen;
  __asm__("cmp %w[a], %w[split]\n\tcsel %w[chosen], %w[yes], %w[no], ge"
          : [chosen] "=r"(chosen)
          : [a] "r"(a), [split] "r"(split), [yes] "r"(yes), [no] "r"(no)
          : "cc");
  return chosen;
#else
  return a >= split ? yes : no;
#endif
}

inline int BelowOr(unsigned d, unsigned width, int yes, int no) {
#if defined(__x86_64__)
  __asm__("cmpl %[width], %[d]\n\tcmovbl %[yes], %[no]"
          : [no] "+r"(no)
          : [d] "r"(d), [width] "r"(width), [yes] "r"(yes)
          : "cc");
  return no;
#elif defined(__aarch64__)
  int chosen;
  __asm__("cmp %w[d], %w[width]\n\tcsel %w[chosen], %w[yes], %w[no], lo"
          : [chosen] "=r"(chosen)
          : [d] "r"(d), [width] "r"(width), [yes] "r"(yes), [no] "r"(no)
          : "cc");
  return chosen;
#else
  return d < width ? yes : no;
#endif
}

template <std::size_t kRun>
inline int PaethChain(const uint8_t* __restrict src, const PaethRun<kRun>& run, int a,
                      uint8_t* __restrict dst, std::size_t n) {
#pragma GCC unroll 4
  for (std::size_t i = 0; i < n; ++i) {
    const int from_left = (a + src[i]) & 0xFF;
    const int within = AtLeastOr(a, run.split[i], run.from_split[i], run.below_split[i]);
    a = BelowOr(static_cast<unsigned>(a - run.inner_low[i]), run.width[i], within, from_left);
    dst[i] = static_cast<uint8_t>(a);
  }
  return a;
}

// The first byte, whose upper left is zero, makes a run of its own, so that
// every other run finds its upper-left bytes in the row above, one back.
// bounds is a set's own form of PaethBounds.
template <class Bounds>
inline void PaethOneByteInRuns(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                               uint8_t* __restrict dst, std::size_t n, Bounds bounds) {
  if (n == 0) return;
  constexpr std::size_t kRun = 256;
  PaethRun<kRun> run;
  const uint8_t zero = 0;
  PaethBounds(src, prev, &zero, 1, run);
  int a = PaethChain(src, run, 0, dst, 1);
  for (std::size_t start = 1; start < n; start += kRun) {
    const std::size_t length = n - start < kRun ? n - start : kRun;
    bounds(src + start, prev + start, prev + start - 1, length, run);
    a = PaethChain(src + start, run, a, dst + start, length);
  }
}

// A word loaded from or to be stored to memory in the machine's order, as
// the little-endian number its bytes make, lowest address lowest.
template <class Word>
inline Word FromLittle(Word word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else if constexpr (sizeof(Word) == 8) {
    return __builtin_bswap64(word);
  } else if constexpr (sizeof(Word) == 4) {
    return __builtin_bswap32(word);
  } else {
    return __builtin_bswap16(word);
  }
}

// The `Bytes` bytes at p as a little-endian number, assembled in registers: a
// partial copy through memory would stall the vector load that follows. The
// vector sets put the number's low byte in lane 0, the first pixel byte's.
template <int Bytes>
inline uint64_t LoadLittle(const uint8_t* p) {
  if constexpr (Bytes == 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return FromLittle(word);
  } else if constexpr (Bytes >= 4) {
    uint32_t low;
    std::memcpy(&low, p, 4);
    return FromLittle(low) | (LoadLittle<Bytes - 4>(p + 4) << 32);
  } else if constexpr (Bytes >= 2) {
    uint16_t low;
    std::memcpy(&low, p, 2);
    return FromLittle(low) | (LoadLittle<Bytes - 2>(p + 2) << 16);
  } else if constexpr (Bytes == 1) {
    return p[0];
  } else {
    return 0;
  }
}

// Stores the low `Bytes` bytes of v at p, lowest first.
template <int Bytes>
inline void StoreLittle(uint8_t* p, uint64_t v) {
  if constexpr (Bytes == 8) {
    const uint64_t word = FromLittle(v);
    std::memcpy(p, &word, 8);
  } else if constexpr (Bytes >= 4) {
    const auto low = FromLittle(static_cast<uint32_t>(v));
    std::memcpy(p, &low, 4);
    StoreLittle<Bytes - 4>(p + 4, v >> 32);
  } else if constexpr (Bytes >= 2) {
    const auto low = FromLittle(static_cast<uint16_t>(v));
    std::memcpy(p, &low, 2);
    StoreLittle<Bytes - 2>(p + 2, v >> 16);
  } else if constexpr (Bytes == 1) {
    p[0] = static_cast<uint8_t>(v);
  }
}

// The bytes one pixel step of a vector set reads and writes: a whole word
// where the row goes on past the pixel, which is fewer instructions than its
// bytes exactly. The extra lanes carry the next pixel's bytes through the
// arithmetic harmlessly, lanes being independent, and the next step
// overwrites what they store.
template <int Distance>
constexpr int kWordBytes = Distance <= 4 ? 4 : 8;

// Runs a vector set's pixel step of filter T along a row:
// step.template operator()<T>(filtered, above) takes the pixel's filtered
// bytes and those of the row above, as little-endian words, and gives the
// pixel's result the same way. A step has a whole word while the row goes
// on past the pixel, then the pixel's bytes exactly. Always inlined, so that
// a step built for the set's instruction set is inlined into the set's
// function: a function in between built without them would keep it a call.
template <int Distance, FilterType T, class Step>
[[gnu::always_inline]] inline void StepPixels(const uint8_t* __restrict src,
                                              const uint8_t* __restrict prev,
                                              uint8_t* __restrict dst, std::size_t n, Step& step) {
  const auto pixel = [&]<int W>(std::size_t i) __attribute__((always_inline)) {
    StoreLittle<W>(dst + i,
                   step.template operator()<T>(LoadLittle<W>(src + i), LoadLittle<W>(prev + i)));
  };
  std::size_t i = 0;
  for (; i + kWordBytes<Distance> <= n; i += Distance)
    pixel.template operator()<kWordBytes<Distance>>(i);
  for (; i < n; i += Distance)
    pixel.template operator()<Distance>(i);
}

// A row for a set: None and Up here, as every set does them, and Sub,
// Average and Paeth by the set's filtered.template operator()<T>().
template <int Distance, class Filtered>
[[gnu::always_inline]] inline void UnfilterRowBy(uint8_t type, const uint8_t* __restrict src,
                                                 const uint8_t* __restrict prev,
                                                 uint8_t* __restrict dst, std::size_t n,
                                                 Filtered filtered) {
  switch (type) {
    case kFilterNone:
      std::memcpy(dst, src, n);
      return;
    case kFilterSub:
      return filtered.template operator()<kFilterSub>();
    case kFilterUp:
      for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
      return;
    case kFilterAverage:
      return filtered.template operator()<kFilterAverage>();
    default:
      return filtered.template operator()<kFilterPaeth>();
  }
}

// A vector set's row: Sub, Average and Paeth by the set's pixel step, but
// where its lanes do not pay. There Sub and Average take the loops a byte at
// a time, and Paeth at one byte a pixel the runs, whose bounds the set's
// `bounds` works out in its lanes.
template <int Distance, bool kLanesPayForSubAndAverage, class Step, class Bounds>
[[gnu::always_inline]] inline void UnfilterInLanes(uint8_t type, const uint8_t* __restrict src,
                                                   const uint8_t* __restrict prev,
                                                   uint8_t* __restrict dst, std::size_t n,
                                                   Step step, Bounds bounds) {
  UnfilterRowBy<Distance>(
      type, src, prev, dst, n, [&]<FilterType T>() __attribute__((always_inline)) {
        if constexpr (T == kFilterPaeth && Distance == 1) {
          PaethOneByteInRuns(src, prev, dst, n, bounds);
        } else if constexpr (T != kFilterPaeth && !kLanesPayForSubAndAverage) {
          UnfilterBytes<Distance, T>(src, prev, dst, n);
        } else {
          StepPixels<Distance, T>(src, prev, dst, n, step);
        }
      });
}

// The eight row functions of the sets built for an instruction set, by the
// filter distance less one, each defined in its set's file.
#if defined(__x86_64__)
extern const UnfilterRowFn kSse41Rows[8];
#endif
#if defined(__aarch64__)
extern const UnfilterRowFn kNeonRows[8];
#endif

}  // namespace filter::unfilter_rows
