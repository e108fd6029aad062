// The Advanced SIMD unfilter kernel set, for every ARMv8-A processor.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/decode/unfilter_rows.h"

namespace filter::unfilter_rows {
namespace {

// As on x86-64, Sub, Average and Paeth are serial pixel by pixel, and a
// pixel's bytes go through the lanes of one 8-byte vector together. Paeth
// widens to 16-bit lanes only for its three distances, whose comparisons
// narrow back to byte masks. At one byte a pixel Paeth's scalar chain is
// shorter; Sub and Average take the lanes from three bytes a pixel on, as on
// x86-64.
template <int Distance>
constexpr bool kLanesPayForSubAndAverage = Distance >= 3;

template <int Bytes>
inline uint8x8_t LoadPixel(const uint8_t* p) {
  if constexpr (Bytes == 8) {
    return vld1_u8(p);
  } else if constexpr (Bytes == 4) {
    // In the machine's order, which is the lanes' order too.
    uint32_t word;
    std::memcpy(&word, p, 4);
    return vreinterpret_u8_u32(vdup_n_u32(word));
  } else {
    return vcreate_u8(LoadLittle<Bytes>(p));
  }
}

// Stores the first `Bytes` lanes.
template <int Bytes>
inline void StorePixel(uint8_t* p, uint8x8_t lanes) {
  if constexpr (Bytes == 8) {
    vst1_u8(p, lanes);
  } else if constexpr (Bytes == 4) {
    // In the lanes' order, which is the machine's too.
    const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(lanes), 0);
    std::memcpy(p, &word, 4);
  } else {
    StoreLittle<Bytes>(p, vget_lane_u64(vreinterpret_u64_u8(lanes), 0));
  }
}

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

template <int W>
inline void SubPixel(const uint8_t* src, uint8_t* dst, uint8x8_t& a) {
  a = vadd_u8(LoadPixel<W>(src), a);
  StorePixel<W>(dst, a);
}

template <int W>
inline void AveragePixel(const uint8_t* src, const uint8_t* prev, uint8_t* dst, uint8x8_t& a) {
  a = vadd_u8(LoadPixel<W>(src), vhadd_u8(a, LoadPixel<W>(prev)));
  StorePixel<W>(dst, a);
}

template <int W>
inline void PaethPixel(const uint8_t* src, const uint8_t* prev, uint8_t* dst, uint8x8_t& a,
                       uint8x8_t& c) {
  const uint8x8_t b = LoadPixel<W>(prev);
  a = vadd_u8(LoadPixel<W>(src), PaethLanes(a, b, c, vabdl_u8(b, c), vshll_n_u8(c, 1)));
  StorePixel<W>(dst, a);
  c = b;
}

// Paeth at one byte a pixel in scalar registers, the distances taken as
// they are: on ARM64 each absolute value and select is one instruction, which
// makes this form shorter than the one with bounds that x86-64 takes.
inline void PaethOneByte(const uint8_t* __restrict src, const uint8_t* __restrict prev,
                         uint8_t* __restrict dst, std::size_t n) {
  int a = 0;
  int c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int b = prev[i];
    const int b_minus_c = b - c;
    const int a_minus_c = a - c;
    const int pa = b_minus_c < 0 ? -b_minus_c : b_minus_c;
    const int pb = a_minus_c < 0 ? -a_minus_c : a_minus_c;
    const int sum = a_minus_c + b_minus_c;
    const int pc = sum < 0 ? -sum : sum;
    const int b_or_c = pb <= pc ? b : c;
    a = (src[i] + (pa <= (pb < pc ? pb : pc) ? a : b_or_c)) & 0xFF;
    dst[i] = static_cast<uint8_t>(a);
    c = b;
  }
}

struct NeonPixels {
  template <int Distance>
  static void Sub(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Sub<Distance>(src, prev, dst, n);
    uint8x8_t a = vdup_n_u8(0);
    StepPixels<Distance>(n, [&]<int W>(std::size_t i) { SubPixel<W>(src + i, dst + i, a); });
  }
  template <int Distance>
  static void Average(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    if constexpr (!kLanesPayForSubAndAverage<Distance>)
      return PortablePixels::Average<Distance>(src, prev, dst, n);
    uint8x8_t a = vdup_n_u8(0);
    StepPixels<Distance>(
        n, [&]<int W>(std::size_t i) { AveragePixel<W>(src + i, prev + i, dst + i, a); });
  }
  template <int Distance>
  static void Paeth(const uint8_t* src, const uint8_t* prev, uint8_t* dst, std::size_t n) {
    if constexpr (Distance == 1) return PaethOneByte(src, prev, dst, n);
    uint8x8_t a = vdup_n_u8(0);
    uint8x8_t c = vdup_n_u8(0);
    StepPixels<Distance>(
        n, [&]<int W>(std::size_t i) { PaethPixel<W>(src + i, prev + i, dst + i, a, c); });
  }
};

}  // namespace

UnfilterRowFn NeonRowFunctionFor(FilterDistance distance) {
  return RowFunctionFor<NeonPixels>(distance);
}

}  // namespace filter::unfilter_rows

#endif
