// The Advanced SIMD unfilter kernel set, for every ARMv8-A processor.
//
// Its twin is unfilter_sse41.cpp: the same pixel steps in the same order, and
// the same choice of the portable loops at narrow pixels
// (kLanesPayForSubAndAverage, written in each; Paeth's one-byte runs are
// UnfilterInLanes' for both). Keep the two in step, and both giving the
// portable set's bytes.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "filter/decode/unfilter_rows.h"

namespace filter::unfilter_rows {
namespace {

// As on x86-64, Sub, Average and Paeth are serial pixel by pixel, and a
// pixel's bytes go through the lanes of one 8-byte vector together. Paeth
// widens to 16-bit lanes only for its three differences, whose comparisons
// narrow back to byte masks. At one byte a pixel Paeth's scalar chain is
// shorter; Sub and Average take the lanes from three bytes a pixel on, as on
// x86-64.
template <int Distance>
constexpr bool kLanesPayForSubAndAverage = Distance >= 3;

// The Paeth predictor lane by lane: a unless pb or pc is strictly smaller
// than pa, then b unless pc is strictly smaller than pb, else c; the tie
// order of the scalar form. pa needs no result of the pixel before, so only
// pb, pc and the selects are on the chain.
inline uint8x8_t PaethLanes(uint8x8_t a, uint8x8_t b, uint8x8_t c, uint16x8_t pa,
                            uint16x8_t twice_c) {
  const uint16x8_t pb = vabdl_u8(a, c);
  const uint16x8_t pc = vabdq_u16(vaddl_u8(a, b), twice_c);
  const uint8x8_t not_a = vmovn_u16(vcgtq_u16(pa, vminq_u16(pb, pc)));
  const uint8x8_t b_or_c = vbsl_u8(vmovn_u16(vcgtq_u16(pb, pc)), c, b);
  return vbsl_u8(not_a, b_or_c, a);
}

// PaethBounds sixteen bytes at a time: the sums in byte lanes, the bounds
// in 16-bit lanes, where |b - c| is one instruction. Its compilers' own
// vectorisation widens to 32 bits and takes twice the instructions.
template <std::size_t kRun>
inline void PaethBoundsHalf(uint8x8_t b, uint8x8_t c, uint8x8_t below_c, std::size_t i,
                            PaethRun<kRun>& run) {
  const uint16x8_t one = vdupq_n_u16(1);
  const uint16x8_t pa = vabdl_u8(b, c);
  const uint16x8_t mirrored = vreinterpretq_u16_s16(vmovl_s8(vreinterpret_s8_u8(below_c)));
  const uint16x8_t wide_c = vmovl_u8(c);
  const uint16x8_t c_plus_one = vaddq_u16(wide_c, one);
  const uint16x8_t two_pa = vshlq_n_u16(pa, 1);
  const uint16x8_t half_pa = vshrq_n_u16(pa, 1);
  const uint16x8_t inner_low = vsubq_u16(c_plus_one, vbslq_u16(mirrored, pa, two_pa));
  const uint16x8_t split =
      vbslq_u16(mirrored, vaddq_u16(c_plus_one, half_pa), vsubq_u16(wide_c, half_pa));
  vst1q_s16(run.inner_low + i, vreinterpretq_s16_u16(inner_low));
  vst1q_u16(run.width + i, vqsubq_u16(vaddq_u16(pa, two_pa), one));
  vst1q_s16(run.split + i, vreinterpretq_s16_u16(split));
}

template <std::size_t kRun>
inline void PaethBoundsInLanes(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                               const uint8_t* __restrict above_left, std::size_t n,
                               PaethRun<kRun>& run) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16_t b = vld1q_u8(prev + i);
    const uint8x16_t c = vld1q_u8(above_left + i);
    const uint8x16_t filtered = vld1q_u8(src + i);
    const uint8x16_t below_c = vcltq_u8(b, c);
    vst1q_u8(run.from_split + i, vaddq_u8(filtered, vbslq_u8(below_c, c, b)));
    vst1q_u8(run.below_split + i, vaddq_u8(filtered, vbslq_u8(below_c, b, c)));
    PaethBoundsHalf(vget_low_u8(b), vget_low_u8(c), vget_low_u8(below_c), i, run);
    PaethBoundsHalf(vget_high_u8(b), vget_high_u8(c), vget_high_u8(below_c), i + 8, run);
  }
  for (; i < n; ++i)
    PaethBoundsOf(prev[i], above_left[i], src[i], i, run);
}

// One row: a pixel step for Sub, Average and Paeth, which UnfilterInLanes
// runs along the row, the lanes keeping the pixel to the left (a). A
// little-endian word's low byte is lane 0. Paeth keeps the upper-left pixel
// as the word it was loaded as: kept in lanes, it cost the compiler a second
// register copy a pixel.
template <int Distance>
void UnfilterRow(uint8_t type, const uint8_t* __restrict src, const uint8_t* __restrict prev,
                 uint8_t* __restrict dst, std::size_t n) {
  uint8x8_t a = vdup_n_u8(0);
  uint64_t upper_left = 0;
  const auto step = [&]<FilterType T>(uint64_t filtered, uint64_t above) {
    if constexpr (T == kFilterSub) {
      a = vadd_u8(vcreate_u8(filtered), a);
    } else if constexpr (T == kFilterAverage) {
      a = vadd_u8(vcreate_u8(filtered), vhadd_u8(a, vcreate_u8(above)));
    } else {
      const uint8x8_t b = vcreate_u8(above);
      const uint8x8_t c = vcreate_u8(upper_left);
      a = vadd_u8(vcreate_u8(filtered), PaethLanes(a, b, c, vabdl_u8(b, c), vshll_n_u8(c, 1)));
      upper_left = above;
    }
    return vget_lane_u64(vreinterpret_u64_u8(a), 0);
  };
  UnfilterInLanes<Distance, kLanesPayForSubAndAverage<Distance>>(
      type, src, prev, dst, n, step, [](auto&&... arguments) { PaethBoundsInLanes(arguments...); });
}

}  // namespace

const UnfilterRowFn kNeonRows[8] = {UnfilterRow<1>, UnfilterRow<2>, UnfilterRow<3>, UnfilterRow<4>,
                                    UnfilterRow<5>, UnfilterRow<6>, UnfilterRow<7>, UnfilterRow<8>};

}  // namespace filter::unfilter_rows

#endif
