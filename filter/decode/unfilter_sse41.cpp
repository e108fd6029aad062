// The SSE4.1 unfilter kernel set, for x86-64 processors that have it.
//
// Its twin is unfilter_neon.cpp: the same pixel steps in the same order, and
// the same choice of the portable loops at narrow pixels
// (kLanesPayForSubAndAverage and Paeth's one-byte loop, written in each).
// Keep the two in step, and both giving PortablePixels' bytes.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter/decode/unfilter_rows.h"

namespace filter::unfilter_rows {
namespace {

// Sub, Average and Paeth depend on the byte one pixel to the left, so a row
// is serial pixel by pixel; the channels of one pixel are not, and at 3
// bytes a pixel and more they go through the vector lanes together, one
// 16-bit lane a byte. The time per pixel is the latency of the chain from
// one pixel's result to the next, which SSE4.1's absolute value and blend
// shorten: Paeth takes half the time of the SSE2 form, and its chain is long
// enough that the lanes pay at two bytes a pixel too. At one byte the
// scalar chain of PaethOneByteInRuns is shorter. AVX2 gains nothing on a
// chain this narrow.
template <int Distance>
constexpr bool kLanesPayForSubAndAverage = Distance >= 3;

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

// PaethBounds sixteen bytes at a time: the sums in byte lanes, the bounds
// in 16-bit lanes. The compilers' own vectorisation widens to 32 bits and
// takes twice the instructions.
template <std::size_t kRun>
__attribute__((target("sse4.1"))) inline void PaethBoundsHalf(__m128i b, __m128i c, __m128i below_c,
                                                              std::size_t i, PaethRun<kRun>& run) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i pa = _mm_abs_epi16(_mm_sub_epi16(b, c));
  const __m128i c_plus_one = _mm_add_epi16(c, one);
  const __m128i two_pa = _mm_slli_epi16(pa, 1);
  const __m128i half_pa = _mm_srli_epi16(pa, 1);
  const __m128i inner_low = _mm_sub_epi16(c_plus_one, _mm_blendv_epi8(two_pa, pa, below_c));
  const __m128i split =
      _mm_blendv_epi8(_mm_sub_epi16(c, half_pa), _mm_add_epi16(c_plus_one, half_pa), below_c);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.inner_low + i), inner_low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.width + i),
                   _mm_subs_epu16(_mm_add_epi16(pa, two_pa), one));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(run.split + i), split);
}

template <std::size_t kRun>
__attribute__((target("sse4.1"))) void PaethBoundsInLanes(const uint8_t* __restrict src,
                                                          const uint8_t* __restrict prev,
                                                          const uint8_t* __restrict above_left,
                                                          std::size_t n, PaethRun<kRun>& run) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above_left + i));
    const __m128i filtered = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // b < c where c - b, saturated, is not zero.
    const __m128i below_c =
        _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(c, b), zero), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.from_split + i),
                     _mm_add_epi8(filtered, _mm_blendv_epi8(b, c, below_c)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.below_split + i),
                     _mm_add_epi8(filtered, _mm_blendv_epi8(c, b, below_c)));
    PaethBoundsHalf(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero),
                    _mm_unpacklo_epi8(below_c, below_c), i, run);
    PaethBoundsHalf(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero),
                    _mm_unpackhi_epi8(below_c, below_c), i + 8, run);
  }
  for (; i < n; ++i)
    PaethBoundsOf(prev[i], above_left[i], src[i], i, run);
}

// Sub needs only SSE2 but comes with the set.
struct Sse41Pixels {
  template <int Distance>
  static void Sub(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Sub<Distance>(src, prev, dst, n);
    __m128i a = _mm_setzero_si128();
    StepPixels<Distance>(n, [&]<int W>(std::size_t i) { SubPixel<W>(src + i, dst + i, a); });
  }
  template <int Distance>
  __attribute__((target("sse4.1"))) static void Average(const uint8_t* src, const uint8_t* prev,
                                                        uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Average<Distance>(src, prev, dst, n);
    __m128i a = _mm_setzero_si128();
    StepPixels<Distance>(
        n, [&]<int W>(std::size_t i) __attribute__((target("sse4.1"))) {
          AveragePixel<W>(src + i, prev + i, dst + i, a);
        });
  }
  template <int Distance>
  __attribute__((target("sse4.1"))) static void Paeth(const uint8_t* src, const uint8_t* prev,
                                                      uint8_t* dst, std::size_t n) {
    if constexpr (Distance == 1) {
      return PaethOneByteInRuns(src, prev, dst, n,
                                [](auto&&... arguments) { PaethBoundsInLanes(arguments...); });
    }
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    StepPixels<Distance>(
        n, [&]<int W>(std::size_t i) __attribute__((target("sse4.1"))) {
          PaethPixel<W>(src + i, prev + i, dst + i, a, c);
        });
  }
};

}  // namespace

UnfilterRowFn Sse41RowFunctionFor(FilterDistance distance) {
  return RowFunctionFor<Sse41Pixels>(distance);
}

}  // namespace filter::unfilter_rows

#endif
