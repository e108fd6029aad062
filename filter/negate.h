#pragma once

#include <cstdint>

#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/image/image_concept.h"

namespace filter {

// Red, green and blue become 255 - v; alpha is copied. The result may have
// colour channels above its alpha, and is returned as it is.
constexpr RGBA8 NegateRGBA(RGBA8 c) {
  return {static_cast<uint8_t>(255 - c.R), static_cast<uint8_t>(255 - c.G),
          static_cast<uint8_t>(255 - c.B), c.A};
}

// The negated view of a source image: each colour is the source's colour at
// the same point, reduced to 8 premultiplied bits a channel, through
// NegateRGBA. It stores no pixels and asks the source on every call, so the
// encoder's loops inline straight through to the source's pixel memory.
template <filter::Image Source>
struct Negate {
  const Source& Image;

  RGBA8 At(int64_t x, int64_t y) const { return NegateRGBA(Premul8(Image.At(x, y))); }
  Rect Bounds() const { return Image.Bounds(); }
  filter::ColorModel ColorModel() const { return Image.ColorModel(); }
};

}  // namespace filter
