#include "filter/decode/unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filter {
namespace {

// The Paeth predictor without branches: the comparisons become selects.
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>(((pa <= pb) & (pa <= pc)) ? a : b_or_c);
}

// Undoes a filter whose predictor looks at the byte to the left: the D
// previous results stay in registers instead of being read back from dst.
template <int D, class Predictor>
inline void CarryLeft(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                      uint8_t* __restrict dst, std::size_t n, Predictor predict) {
  int left[D] = {};
  int upper_left[D] = {};
  for (std::size_t i = 0; i < n; i += D) {
    for (int k = 0; k < D; ++k) {
      const int above = prev[i + k];
      const int value = (src[i + k] + predict(left[k], above, upper_left[k])) & 0xFF;
      dst[i + k] = static_cast<uint8_t>(value);
      left[k] = value;
      upper_left[k] = above;
    }
  }
}

#if defined(__SSE2__)
// Average and Paeth depend on the byte one pixel to the left, so a row is
// serial pixel by pixel; the channels of one pixel are not, and at 3 bytes a
// pixel and more they go through the vector lanes together, one 16-bit lane
// a byte.
template <int D>
constexpr bool kVectorPixels = D >= 3;

// The D bytes at p as a little-endian number, assembled in registers: a
// partial copy through memory would stall the vector load that follows.
template <int D>
inline uint64_t LoadLittle(const uint8_t* p) {
  if constexpr (D >= 4) {
    uint32_t low;
    std::memcpy(&low, p, 4);
    return low | (LoadLittle<D - 4>(p + 4) << 32);
  } else if constexpr (D >= 2) {
    uint16_t low;
    std::memcpy(&low, p, 2);
    return low | (LoadLittle<D - 2>(p + 2) << 16);
  } else if constexpr (D == 1) {
    return p[0];
  } else {
    return 0;
  }
}

template <int D>
inline void StoreLittle(uint8_t* p, uint64_t v) {
  if constexpr (D >= 4) {
    const auto low = static_cast<uint32_t>(v);
    std::memcpy(p, &low, 4);
    StoreLittle<D - 4>(p + 4, v >> 32);
  } else if constexpr (D >= 2) {
    const auto low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    StoreLittle<D - 2>(p + 2, v >> 16);
  } else if constexpr (D == 1) {
    p[0] = static_cast<uint8_t>(v);
  }
}

template <int D>
inline __m128i LoadPixel(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(LoadLittle<D>(p))),
                           _mm_setzero_si128());
}

// Stores the low byte of each of the first D lanes.
template <int D>
inline void StorePixel(uint8_t* p, __m128i lanes) {
  const __m128i packed = _mm_packus_epi16(lanes, _mm_setzero_si128());
  StoreLittle<D>(p, static_cast<uint64_t>(_mm_cvtsi128_si64(packed)));
}

inline __m128i LowBytes(__m128i lanes) {
  return _mm_and_si128(lanes, _mm_set1_epi16(0xFF));
}

inline __m128i Abs16(__m128i x) {
  return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor lane by lane: a where pa is the smallest distance,
// else b where pb is, else c; the tie order of the scalar form.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
  const __m128i b_minus_c = _mm_sub_epi16(b, c);
  const __m128i a_minus_c = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(b_minus_c);
  const __m128i pb = Abs16(a_minus_c);
  const __m128i pc = Abs16(_mm_add_epi16(b_minus_c, a_minus_c));
  const __m128i smallest = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
  const __m128i b_or_c = Select(_mm_cmpeq_epi16(pb, smallest), b, c);
  return Select(_mm_cmpeq_epi16(pa, smallest), a, b_or_c);
}

template <int D>
void PaethPixels(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  for (std::size_t i = 0; i + D <= n; i += D) {
    const __m128i b = LoadPixel<D>(prev + i);
    a = LowBytes(_mm_add_epi16(LoadPixel<D>(src + i), PaethLanes(a, b, c)));
    StorePixel<D>(dst + i, a);
    c = b;
  }
}

template <int D>
void AveragePixels(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i + D <= n; i += D) {
    const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, LoadPixel<D>(prev + i)), 1);
    a = LowBytes(_mm_add_epi16(LoadPixel<D>(src + i), average));
    StorePixel<D>(dst + i, a);
  }
}
#else
template <int D>
constexpr bool kVectorPixels = false;

template <int D>
void PaethPixels(const uint8_t*, const uint8_t*, uint8_t*, std::size_t) {}
template <int D>
void AveragePixels(const uint8_t*, const uint8_t*, uint8_t*, std::size_t) {}
#endif

template <int D>
void UnfilterRow(uint8_t type, const uint8_t* __restrict src, const uint8_t* __restrict prev,
                 uint8_t* __restrict dst, std::size_t n) {
  switch (type) {
    case kFilterNone:
      std::memcpy(dst, src, n);
      return;
    case kFilterSub:
      CarryLeft<D>(src, prev, dst, n, [](int a, int, int) { return a; });
      return;
    case kFilterUp:
      for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
      return;
    case kFilterAverage:
      if constexpr (kVectorPixels<D>) {
        AveragePixels<D>(src, prev, dst, n);
      } else {
        CarryLeft<D>(src, prev, dst, n, [](int a, int b, int) { return (a + b) >> 1; });
      }
      return;
    default:
      if constexpr (kVectorPixels<D>) {
        PaethPixels<D>(src, prev, dst, n);
      } else {
        CarryLeft<D>(src, prev, dst, n, [](int a, int b, int c) { return Paeth(a, b, c); });
      }
      return;
  }
}

}  // namespace

UnfilterRowFn UnfilterFor(int distance) {
  switch (distance) {
    case 1:
      return UnfilterRow<1>;
    case 2:
      return UnfilterRow<2>;
    case 3:
      return UnfilterRow<3>;
    case 4:
      return UnfilterRow<4>;
    case 5:
      return UnfilterRow<5>;
    case 6:
      return UnfilterRow<6>;
    case 7:
      return UnfilterRow<7>;
    default:
      return UnfilterRow<8>;
  }
}

uint8_t PaethReference(uint8_t a, uint8_t b, uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

void UnfilterRowReference(uint8_t type, const uint8_t* src, const uint8_t* prev, uint8_t* dst,
                          std::size_t n, int distance) {
  const std::size_t d = static_cast<std::size_t>(distance);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t a = i >= d ? dst[i - d] : 0;
    const uint8_t b = prev[i];
    const uint8_t c = i >= d ? prev[i - d] : 0;
    uint8_t predictor = 0;
    switch (type) {
      case kFilterSub:
        predictor = a;
        break;
      case kFilterUp:
        predictor = b;
        break;
      case kFilterAverage:
        predictor = static_cast<uint8_t>((a + b) / 2);
        break;
      case kFilterPaeth:
        predictor = PaethReference(a, b, c);
        break;
      default:
        break;
    }
    dst[i] = static_cast<uint8_t>(src[i] + predictor);
  }
}

}  // namespace filter
