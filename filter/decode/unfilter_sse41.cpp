// The SSE4.1 unfilter kernel set, for x86-64 processors that have it.
//
// Its twin is unfilter_neon.cpp: the same pixel steps in the same order, and
// the same choice of the portable loops at narrow pixels
// (kLanesPayForSubAndAverage, written in each; Paeth's one-byte runs are
// UnfilterInLanes' for both). Keep the two in step, and both giving the
// portable set's bytes.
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

// A pixel's bytes, from the little-endian word StepPixels loads, one 16-bit
// lane a byte.
inline __m128i Lanes(uint64_t word) {
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(word)), _mm_setzero_si128());
}

// The low byte of each lane, as the word whose low bytes StepPixels stores.
inline uint64_t Word(__m128i lanes) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, _mm_setzero_si128())));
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

// One row: a pixel step for Sub, Average and Paeth, which UnfilterInLanes
// runs along the row, the lanes keeping the pixel to the left (a) and, for
// Paeth, the one above it (c). Sub needs only SSE2 but comes with the set.
template <int Distance>
__attribute__((target("sse4.1"))) void UnfilterRow(uint8_t type, const uint8_t* __restrict src,
                                                   const uint8_t* __restrict prev,
                                                   uint8_t* __restrict dst, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  const auto step = [&]<FilterType T>(uint64_t filtered, uint64_t above)
      __attribute__((target("sse4.1"))) {
    if constexpr (T == kFilterSub) {
      a = AddBytes(Lanes(filtered), a);
    } else if constexpr (T == kFilterAverage) {
      a = AddBytes(Lanes(filtered), _mm_srli_epi16(_mm_add_epi16(a, Lanes(above)), 1));
    } else {
      const __m128i b = Lanes(above);
      a = AddBytes(Lanes(filtered), PaethLanes(a, b, c));
      c = b;
    }
    return Word(a);
  };
  UnfilterInLanes<Distance, kLanesPayForSubAndAverage<Distance>>(
      type, src, prev, dst, n, step, [](auto&&... arguments) { PaethBoundsInLanes(arguments...); });
}

}  // namespace

const UnfilterRowFn kSse41Rows[8] = {UnfilterRow<1>, UnfilterRow<2>, UnfilterRow<3>,
                                     UnfilterRow<4>, UnfilterRow<5>, UnfilterRow<6>,
                                     UnfilterRow<7>, UnfilterRow<8>};

}  // namespace filter::unfilter_rows

#endif
