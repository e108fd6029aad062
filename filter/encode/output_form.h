#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/png/big_endian.h"

namespace filter {

// The six sample layouts the encoder writes.
enum class OutputForm : uint8_t { Gray8, Gray16, RGB8, RGBA8, RGB16, RGBA16 };

struct OutputFormInfo {
  uint8_t bit_depth;
  uint8_t color_type;
  std::size_t bytes_per_pixel;
};

constexpr OutputFormInfo Describe(OutputForm form) {
  switch (form) {
    case OutputForm::Gray8:
      return {8, 0, 1};
    case OutputForm::Gray16:
      return {16, 0, 2};
    case OutputForm::RGB8:
      return {8, 2, 3};
    case OutputForm::RGBA8:
      return {8, 6, 4};
    case OutputForm::RGB16:
      return {16, 2, 6};
    case OutputForm::RGBA16:
      return {16, 6, 8};
  }
  return {8, 0, 1};
}

// Whether the form of an image with this model depends on an opacity scan:
// every model but the two grey ones can carry alpha.
inline bool FormDependsOnOpacity(ColorModel model) {
  return !(model == Gray8Model || model == Gray16Model);
}

// The form for a model, compared by identity; `opaque` is the result of the
// opacity scan and counts only where FormDependsOnOpacity. Every model that is
// none of the four named ones, a palette model included, takes the 16-bit forms.
inline OutputForm SelectOutputForm(ColorModel model, bool opaque) {
  if (model == Gray8Model) return OutputForm::Gray8;
  if (model == Gray16Model) return OutputForm::Gray16;
  if (model == RGBA8Model || model == StraightRGBA8Model) {
    return opaque ? OutputForm::RGB8 : OutputForm::RGBA8;
  }
  return opaque ? OutputForm::RGB16 : OutputForm::RGBA16;
}

namespace detail {

// Luma with weights summing to 65536, rounded; the sum stays below 2^32.
inline uint32_t Luma(const Premul& p) {
  return 19595u * p.r + 38470u * p.g + 7471u * p.b + 32768u;
}

// Undoes premultiplication. Nothing clamps: a channel above alpha gives a
// quotient above 65535, and the caller keeps only the bits it stores.
inline uint32_t Unpremultiply(uint32_t c, uint32_t a) {
  return 65535u * c / a;
}

inline void StoreStraight8(uint8_t* out, const Premul& p) {
  if (p.a == 65535) {
    out[0] = static_cast<uint8_t>(p.r >> 8);
    out[1] = static_cast<uint8_t>(p.g >> 8);
    out[2] = static_cast<uint8_t>(p.b >> 8);
    out[3] = 255;
  } else if (p.a == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
  } else {
    out[0] = static_cast<uint8_t>(Unpremultiply(p.r, p.a) >> 8);
    out[1] = static_cast<uint8_t>(Unpremultiply(p.g, p.a) >> 8);
    out[2] = static_cast<uint8_t>(Unpremultiply(p.b, p.a) >> 8);
    out[3] = static_cast<uint8_t>(p.a >> 8);
  }
}

inline void StoreStraight16(uint8_t* out, const Premul& p) {
  if (p.a == 65535) {
    StoreBig16(out, p.r);
    StoreBig16(out + 2, p.g);
    StoreBig16(out + 4, p.b);
    StoreBig16(out + 6, 65535);
  } else if (p.a == 0) {
    StoreBig16(out, 0);
    StoreBig16(out + 2, 0);
    StoreBig16(out + 4, 0);
    StoreBig16(out + 6, 0);
  } else {
    StoreBig16(out, Unpremultiply(p.r, p.a));
    StoreBig16(out + 2, Unpremultiply(p.g, p.a));
    StoreBig16(out + 4, Unpremultiply(p.b, p.a));
    StoreBig16(out + 6, p.a);
  }
}

// Reciprocals that turn the division of an 8-bit premultiplied colour by its
// alpha into a multiplication: for n < 2^24 and 1 <= A <= 255,
// (n * kReciprocals[A]) >> 32 equals n / A exactly, because the rounding
// error of ceil(2^32 / A) stays below 1/A over that range. The entry for
// alpha 0 is 0, which gives the all-zero pixel that alpha 0 calls for.
inline constexpr std::array<uint64_t, 256> kReciprocals = [] {
  std::array<uint64_t, 256> table{};
  for (std::size_t a = 1; a < table.size(); ++a)
    table[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return table;
}();

// 65535 * C / A for an 8-bit premultiplied channel C over alpha A, the same
// quotient as from the 16-bit read-out (257 cancels), without a division.
// Alpha 255 needs no case of its own: the quotient is then 257 * C.
inline uint32_t Unpremultiply8(uint32_t c, uint32_t a) {
  return static_cast<uint32_t>((uint64_t{65535u * c} * kReciprocals[a]) >> 32);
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

// Writes the samples of one pixel in form F. A colour already of the form's
// own kind is stored as it stands; an 8-bit premultiplied colour takes the
// division-free path to the alpha forms; every other colour goes through its
// Premul16 read-out.
template <OutputForm F, Color C>
inline void StoreSamples(uint8_t* out, const C& color) {
  if constexpr (F == OutputForm::Gray8 && std::is_same_v<C, Gray8>) {
    out[0] = color.Y;
  } else if constexpr (F == OutputForm::Gray16 && std::is_same_v<C, Gray16>) {
    StoreBig16(out, color.Y);
  } else if constexpr (F == OutputForm::RGBA8 && std::is_same_v<C, StraightRGBA8>) {
    out[0] = color.R;
    out[1] = color.G;
    out[2] = color.B;
    out[3] = color.A;
  } else if constexpr (F == OutputForm::RGBA16 && std::is_same_v<C, StraightRGBA16>) {
    StoreBig16(out, color.R);
    StoreBig16(out + 2, color.G);
    StoreBig16(out + 4, color.B);
    StoreBig16(out + 6, color.A);
  } else if constexpr (F == OutputForm::RGBA8 && std::is_same_v<C, RGBA8>) {
    detail::StoreStraight8(out, color);
  } else if constexpr (F == OutputForm::RGBA16 && std::is_same_v<C, RGBA8>) {
    detail::StoreStraight16(out, color);
  } else {
    const Premul p = color.Premul16();
    if constexpr (F == OutputForm::Gray8) {
      out[0] = static_cast<uint8_t>(detail::Luma(p) >> 24);
    } else if constexpr (F == OutputForm::Gray16) {
      StoreBig16(out, detail::Luma(p) >> 16);
    } else if constexpr (F == OutputForm::RGB8) {
      out[0] = static_cast<uint8_t>(p.r >> 8);
      out[1] = static_cast<uint8_t>(p.g >> 8);
      out[2] = static_cast<uint8_t>(p.b >> 8);
    } else if constexpr (F == OutputForm::RGB16) {
      StoreBig16(out, p.r);
      StoreBig16(out + 2, p.g);
      StoreBig16(out + 4, p.b);
    } else if constexpr (F == OutputForm::RGBA8) {
      detail::StoreStraight8(out, p);
    } else {
      detail::StoreStraight16(out, p);
    }
  }
}

}  // namespace filter
