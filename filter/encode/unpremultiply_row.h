#pragma once

// The division of 8-bit premultiplied colours by their alpha for the alpha
// forms: a pixel by the reciprocal table, and a row in vector lanes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/image/color.h"
#include "filter/png/big_endian.h"

namespace filter {
namespace detail {

// Reciprocals that turn the division of an 8-bit premultiplied colour by its
// alpha into one 32-bit multiplication: kReciprocals[A] = ceil(65535 * 2^16
// / A), so C * kReciprocals[A] is 65535 * C / A in 16.16 fixed point with an
// error below 255 / 2^16, less than the 1 / A that keeps the quotient from
// the next integer; the same holds at bit 24 for the quotient over 256. The
// product wraps at 2^32, which drops only the bits above the 16 that the
// samples keep. The entry for alpha 0 is 0, which gives the all-zero pixel
// that alpha 0 calls for; alpha 255 needs no case of its own, its quotient
// being 257 * C. One 32-bit product a channel, which vector lanes also have.
inline constexpr std::array<uint32_t, 256> kReciprocals = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t a = 1; a < 256; ++a)
    table[a] = static_cast<uint32_t>(((uint64_t{65535} << 16) + a - 1) / a);
  return table;
}();

// 65535 * C / A modulo 2^16 for an 8-bit premultiplied channel C over alpha
// A, the same as from the 16-bit read-out (257 cancels): the low 16 bits,
// which are all that either alpha form stores.
inline uint32_t Unpremultiply8(uint32_t c, uint32_t a) {
  return (c * kReciprocals[a]) >> 16;
}

inline void StoreStraight8(uint8_t* out, const RGBA8& c) {
  out[0] = static_cast<uint8_t>(Unpremultiply8(c.R, c.A) >> 8);
  out[1] = static_cast<uint8_t>(Unpremultiply8(c.G, c.A) >> 8);
  out[2] = static_cast<uint8_t>(Unpremultiply8(c.B, c.A) >> 8);
  out[3] = c.A;
}

inline void StoreStraight16(uint8_t* out, const RGBA8& c) {
  StoreBig16(out, Unpremultiply8(c.R, c.A));
  StoreBig16(out + 2, Unpremultiply8(c.G, c.A));
  StoreBig16(out + 4, Unpremultiply8(c.B, c.A));
  StoreBig16(out + 6, c.A * 257u);
}

}  // namespace detail

// Turns a row of 8-bit premultiplied R, G, B, A samples, in place, into the
// samples of the 8-bit alpha form: each colour channel C over alpha A becomes
// bits 8 to 15 of 65535 * C / A (zero where A is 0), alpha stays. The same
// bytes as StoreSamples<OutputForm::RGBA8> gives an RGBA8 colour, a row at a
// time so that the pixels go through the vector lanes.
void UnpremultiplyRow(uint8_t* samples, std::size_t pixels);

}  // namespace filter
