#pragma once

#include <cstdint>

#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/image/image_concept.h"

namespace filter {

// The reshaded view of a source image: each colour is the source's colour at
// the same point, reduced to 8 premultiplied bits a channel, with 19 added to
// blue modulo 256 and the other channels kept. It stores no pixels and asks
// the source on every call, so the encoder's loops inline straight through to
// the source's pixel memory.
template <filter::Image Source>
struct Reshade {
  const Source& Image;

  RGBA8 At(int64_t x, int64_t y) const {
    RGBA8 c = Premul8(Image.At(x, y));
    c.B = static_cast<uint8_t>(c.B + 19);
    return c;
  }
  Rect Bounds() const { return Image.Bounds(); }
  filter::ColorModel ColorModel() const { return Image.ColorModel(); }
};

}  // namespace filter
