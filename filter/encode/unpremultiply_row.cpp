#include "filter/encode/unpremultiply_row.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace filter {
namespace {

// The pixels that the vector loop leaves, one by one.
void UnpremultiplyPixels(uint8_t* samples, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    uint8_t* const p = samples + 4 * i;
    const RGBA8 colour{p[0], p[1], p[2], p[3]};
    detail::StoreStraight8(p, colour);
  }
}

constexpr std::size_t kPixelsAStep = 4;

#if defined(__SSE2__)
// SSE2 has no 32-bit multiplication that keeps the low half, so the product
// C * kReciprocals[A] is taken in 16-bit halves: its bits 16 and up are C
// times the high half plus the high word of C times the low half, and bits
// 8 to 15 of their sum are the sample. A pixel's entry holds the low halves
// for R, G, B, then the high halves; its alpha lane multiplies by 0 and 256,
// which gives alpha back.
struct alignas(16) Multipliers {
  std::array<uint16_t, 8> lanes;
};

constexpr std::array<Multipliers, 256> kMultipliers = [] {
  std::array<Multipliers, 256> table{};
  for (std::size_t a = 0; a < 256; ++a) {
    const auto low = static_cast<uint16_t>(detail::kReciprocals[a]);
    const auto high = static_cast<uint16_t>(detail::kReciprocals[a] >> 16);
    table[a].lanes = {low, low, low, 0, high, high, high, 256};
  }
  return table;
}();

inline __m128i MultipliersOf(uint8_t alpha) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(&kMultipliers[alpha]));
}

// Two pixels, one 16-bit lane a sample.
inline __m128i UnpremultiplyTwo(__m128i samples, __m128i first, __m128i second) {
  const __m128i low = _mm_unpacklo_epi64(first, second);
  const __m128i high = _mm_unpackhi_epi64(first, second);
  const __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(samples, low), _mm_mullo_epi16(samples, high));
  return _mm_srli_epi16(sum, 8);
}

void UnpremultiplyFour(uint8_t* p) {
  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  const __m128i front =
      UnpremultiplyTwo(_mm_unpacklo_epi8(pixels, zero), MultipliersOf(p[3]), MultipliersOf(p[7]));
  const __m128i back =
      UnpremultiplyTwo(_mm_unpackhi_epi8(pixels, zero), MultipliersOf(p[11]), MultipliersOf(p[15]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(front, back));
}
#elif defined(__ARM_NEON)
// A pixel's entry multiplies R, G, B by kReciprocals[A], whose product's top
// byte is the sample, and alpha by 2^24, which gives alpha back.
struct alignas(16) Multipliers {
  std::array<uint32_t, 4> lanes;
};

constexpr std::array<Multipliers, 256> kMultipliers = [] {
  std::array<Multipliers, 256> table{};
  for (std::size_t a = 0; a < 256; ++a) {
    const uint32_t r = detail::kReciprocals[a];
    table[a].lanes = {r, r, r, uint32_t{1} << 24};
  }
  return table;
}();

inline uint32x4_t UnpremultiplyOne(uint16x4_t samples, uint8_t alpha) {
  const uint32x4_t product =
      vmulq_u32(vmovl_u16(samples), vld1q_u32(kMultipliers[alpha].lanes.data()));
  return vshrq_n_u32(product, 24);
}

void UnpremultiplyFour(uint8_t* p) {
  const uint8x16_t pixels = vld1q_u8(p);
  const uint16x8_t front = vmovl_u8(vget_low_u8(pixels));
  const uint16x8_t back = vmovl_u8(vget_high_u8(pixels));
  const uint16x8_t first_two =
      vcombine_u16(vmovn_u32(UnpremultiplyOne(vget_low_u16(front), p[3])),
                   vmovn_u32(UnpremultiplyOne(vget_high_u16(front), p[7])));
  const uint16x8_t last_two = vcombine_u16(vmovn_u32(UnpremultiplyOne(vget_low_u16(back), p[11])),
                                           vmovn_u32(UnpremultiplyOne(vget_high_u16(back), p[15])));
  vst1q_u8(p, vcombine_u8(vmovn_u16(first_two), vmovn_u16(last_two)));
}
#else
void UnpremultiplyFour(uint8_t* p) {
  UnpremultiplyPixels(p, kPixelsAStep);
}
#endif

}  // namespace

void UnpremultiplyRow(uint8_t* samples, std::size_t pixels) {
  std::size_t done = 0;
  for (; done + kPixelsAStep <= pixels; done += kPixelsAStep)
    UnpremultiplyFour(samples + 4 * done);
  UnpremultiplyPixels(samples + 4 * done, pixels - done);
}

}  // namespace filter
