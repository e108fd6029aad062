#include "filter/decode/unfilter.h"

#include <cstring>

#include "filter/png/paeth.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define FILTER_UNFILTER_X86 1
#endif

namespace filter {
namespace {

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

#if FILTER_UNFILTER_X86
// Sub, Average and Paeth depend on the byte one pixel to the left, so a row
// is serial pixel by pixel; the channels of one pixel are not, and at 3
// bytes a pixel and more they go through the vector lanes together, one
// 16-bit lane a byte. The time per pixel is the latency of the chain from
// one pixel's result to the next, which SSE4.1's absolute value and blend
// shorten: Paeth takes half the time of the SSE2 form, and its chain is long
// enough that the lanes pay at one and two bytes a pixel too. AVX2 gains
// nothing on a chain this narrow.
template <int Distance>
constexpr bool kLanesPayForSubAndAverage = Distance >= 3;

// The `Bytes` bytes at p as a little-endian number, assembled in registers: a
// partial copy through memory would stall the vector load that follows.
template <int Bytes>
inline uint64_t LoadLittle(const uint8_t* p) {
  if constexpr (Bytes == 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  } else if constexpr (Bytes >= 4) {
    uint32_t low;
    std::memcpy(&low, p, 4);
    return low | (LoadLittle<Bytes - 4>(p + 4) << 32);
  } else if constexpr (Bytes >= 2) {
    uint16_t low;
    std::memcpy(&low, p, 2);
    return low | (LoadLittle<Bytes - 2>(p + 2) << 16);
  } else if constexpr (Bytes == 1) {
    return p[0];
  } else {
    return 0;
  }
}

template <int Bytes>
inline void StoreLittle(uint8_t* p, uint64_t v) {
  if constexpr (Bytes == 8) {
    std::memcpy(p, &v, 8);
  } else if constexpr (Bytes >= 4) {
    const auto low = static_cast<uint32_t>(v);
    std::memcpy(p, &low, 4);
    StoreLittle<Bytes - 4>(p + 4, v >> 32);
  } else if constexpr (Bytes >= 2) {
    const auto low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    StoreLittle<Bytes - 2>(p + 2, v >> 16);
  } else if constexpr (Bytes == 1) {
    p[0] = static_cast<uint8_t>(v);
  }
}

template <int Bytes>
inline __m128i LoadPixel(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(LoadLittle<Bytes>(p))),
                           _mm_setzero_si128());
}

// Stores the low byte of each of the first `Bytes` lanes.
template <int Bytes>
inline void StorePixel(uint8_t* p, __m128i lanes) {
  const __m128i packed = _mm_packus_epi16(lanes, _mm_setzero_si128());
  StoreLittle<Bytes>(p, static_cast<uint64_t>(_mm_cvtsi128_si64(packed)));
}

// The sum of two pixels modulo 256 in each lane: the lanes' high bytes are
// zero, so a bytewise add keeps them zero and needs no mask afterwards.
inline __m128i AddBytes(__m128i x, __m128i y) {
  return _mm_add_epi8(x, y);
}

// The Paeth predictor lane by lane: a unless pb or pc is strictly smaller
// than pa, then b unless pc is strictly smaller than pb, else c; the tie
// order of the scalar form.
__attribute__((target("sse4.1"))) inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
  const __m128i b_minus_c = _mm_sub_epi16(b, c);
  const __m128i a_minus_c = _mm_sub_epi16(a, c);
  const __m128i pa = _mm_abs_epi16(b_minus_c);
  const __m128i pb = _mm_abs_epi16(a_minus_c);
  const __m128i pc = _mm_abs_epi16(_mm_add_epi16(b_minus_c, a_minus_c));
  const __m128i b_or_c = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
  const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  return _mm_blendv_epi8(a, b_or_c, not_a);
}

// The bytes one pixel step reads and writes: a whole word where the row
// goes on past the pixel, which is fewer instructions than its bytes exactly.
// The extra lanes carry the next pixel's bytes through the arithmetic
// harmlessly, lanes being independent, and the next step overwrites what
// they store.
template <int Distance>
constexpr int kWordBytes = Distance <= 4 ? 4 : 8;

template <int W>
inline void SubPixel(const uint8_t* src, uint8_t* dst, __m128i& a) {
  a = AddBytes(LoadPixel<W>(src), a);
  StorePixel<W>(dst, a);
}

template <int W>
__attribute__((target("sse4.1"))) inline void AveragePixel(const uint8_t* src, const uint8_t* prev,
                                                           uint8_t* dst, __m128i& a) {
  const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, LoadPixel<W>(prev)), 1);
  a = AddBytes(LoadPixel<W>(src), average);
  StorePixel<W>(dst, a);
}

template <int W>
__attribute__((target("sse4.1"))) inline void PaethPixel(const uint8_t* src, const uint8_t* prev,
                                                         uint8_t* dst, __m128i& a, __m128i& c) {
  const __m128i b = LoadPixel<W>(prev);
  a = AddBytes(LoadPixel<W>(src), PaethLanes(a, b, c));
  StorePixel<W>(dst, a);
  c = b;
}

// Sub needs only SSE2 but comes with the set.
struct Sse41Pixels {
  template <int Distance>
  static void Sub(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Sub<Distance>(src, prev, dst, n);
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kWordBytes<Distance> <= n; i += Distance)
      SubPixel<kWordBytes<Distance>>(src + i, dst + i, a);
    for (; i < n; i += Distance)
      SubPixel<Distance>(src + i, dst + i, a);
  }
  template <int Distance>
  __attribute__((target("sse4.1"))) static void Average(const uint8_t* src, const uint8_t* prev,
                                                        uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Average<Distance>(src, prev, dst, n);
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kWordBytes<Distance> <= n; i += Distance)
      AveragePixel<kWordBytes<Distance>>(src + i, prev + i, dst + i, a);
    for (; i < n; i += Distance)
      AveragePixel<Distance>(src + i, prev + i, dst + i, a);
  }
  template <int Distance>
  __attribute__((target("sse4.1"))) static void Paeth(const uint8_t* src, const uint8_t* prev,
                                                      uint8_t* dst, std::size_t n) {
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kWordBytes<Distance> <= n; i += Distance)
      PaethPixel<kWordBytes<Distance>>(src + i, prev + i, dst + i, a, c);
    for (; i < n; i += Distance)
      PaethPixel<Distance>(src + i, prev + i, dst + i, a, c);
  }
};
#endif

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
UnfilterRowFn RowFunctionFor(int distance) {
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

constexpr UnfilterKernels kPortable{"portable", RowFunctionFor<PortablePixels>};

#if FILTER_UNFILTER_X86
constexpr UnfilterKernels kAllKernels[] = {{"sse4.1", RowFunctionFor<Sse41Pixels>}, kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  __builtin_cpu_init();
  const bool sse41 = __builtin_cpu_supports("sse4.1");
  return std::span(kAllKernels).subspan(sse41 ? 0 : 1);
}
#else
constexpr UnfilterKernels kAllKernels[] = {kPortable};

std::span<const UnfilterKernels> KernelsOfThisProcessor() {
  return kAllKernels;
}
#endif

}  // namespace

std::span<const UnfilterKernels> UnfilterKernelsHere() {
  static const std::span<const UnfilterKernels> here = KernelsOfThisProcessor();
  return here;
}

UnfilterRowFn UnfilterFor(int distance) {
  return UnfilterKernelsHere().front().for_distance(distance);
}

}  // namespace filter
