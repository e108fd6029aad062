#pragma once

// What the unfilter kernel sets share: the row function that wraps a set's
// Sub, Average and Paeth, the portable set, and pixel loads of a few bytes.
// Each set lives in a file of its own, compiled for its instruction set.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/decode/unfilter.h"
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

// The filters that look left, a byte at a time, for every processor.
struct PortablePixels {
  template <int Distance>
  static void Sub(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    CarryLeft<Distance>(src, prev, dst, n, [](int a, int, int) { return a; });
  }
  template <int Distance>
  static void Average(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    CarryLeft<Distance>(src, prev, dst, n, [](int a, int b, int) { return (a + b) >> 1; });
  }
  template <int Distance>
  static void Paeth(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    CarryLeft<Distance>(src, prev, dst, n,
                        [](int a, int b, int c) { return PaethPredictor(a, b, c); });
  }
};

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

// Runs a vector set's pixel step along a row: step.template operator()<W>(i)
// does the pixel at byte i with W bytes, a whole word while the row goes on
// past it, then the pixel's bytes exactly. Always inlined, so that a step
// built for the set's instruction set is inlined into the set's function:
// a function in between built without them would keep it a call.
template <int Distance, class Step>
[[gnu::always_inline]] inline void StepPixels(std::size_t n, Step step) {
  std::size_t i = 0;
  for (; i + kWordBytes<Distance> <= n; i += Distance)
    step.template operator()<kWordBytes<Distance>>(i);
  for (; i < n; i += Distance)
    step.template operator()<Distance>(i);
}

template <int Distance, class Pixels>
void UnfilterRow(uint8_t type, const uint8_t* __restrict src, const uint8_t* __restrict prev,
                 uint8_t* __restrict dst, std::size_t n) {
  switch (type) {
    case kFilterNone:
      std::memcpy(dst, src, n);
      return;
    case kFilterSub:
      Pixels::template Sub<Distance>(src, prev, dst, n);
      return;
    case kFilterUp:
      for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
      return;
    case kFilterAverage:
      Pixels::template Average<Distance>(src, prev, dst, n);
      return;
    default:
      Pixels::template Paeth<Distance>(src, prev, dst, n);
      return;
  }
}

template <class Pixels>
UnfilterRowFn RowFunctionFor(FilterDistance distance) {
  switch (distance) {
    case 1:
      return UnfilterRow<1, Pixels>;
    case 2:
      return UnfilterRow<2, Pixels>;
    case 3:
      return UnfilterRow<3, Pixels>;
    case 4:
      return UnfilterRow<4, Pixels>;
    case 5:
      return UnfilterRow<5, Pixels>;
    case 6:
      return UnfilterRow<6, Pixels>;
    case 7:
      return UnfilterRow<7, Pixels>;
    default:
      return UnfilterRow<8, Pixels>;
  }
}

// The row functions of the sets built for an instruction set, each defined
// in its own file.
#if defined(__x86_64__)
UnfilterRowFn Sse41RowFunctionFor(FilterDistance distance);
#endif
#if defined(__aarch64__)
UnfilterRowFn NeonRowFunctionFor(FilterDistance distance);
#endif

}  // namespace filter::unfilter_rows
