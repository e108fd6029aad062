#pragma once

// What EncodePng settles before it writes anything: the size check, the
// opacity scan and the output form.

#include <cstddef>
#include <cstdint>

#include "filter/encode/output_form.h"
#include "filter/error.h"
#include "filter/image/image_concept.h"

namespace filter {

struct ImageSize {
  uint32_t width, height;
};

struct EncodingPlan {
  ImageSize size;
  OutputForm form;
};

// Refuses an empty image and one too large for IHDR's 32-bit fields.
Expected<ImageSize> CheckImageSize(const Rect& bounds);

// Reads every pixel until the first whose alpha is not full.
template <Image I>
bool IsOpaque(const I& image) {
  const Rect bounds = image.Bounds();
  for (int64_t y = bounds.MinY; y < bounds.MaxY; ++y) {
    for (int64_t x = bounds.MinX; x < bounds.MaxX; ++x) {
      if (image.At(x, y).Premul16().a != 65535) return false;
    }
  }
  return true;
}

// The size check, then the form for the colour model and, where the model
// can carry alpha, for the result of the opacity scan.
template <Image I>
Expected<EncodingPlan> PlanEncoding(const I& image) {
  const Expected<ImageSize> size = CheckImageSize(image.Bounds());
  if (!size) return size.error();
  const filter::ColorModel model = image.ColorModel();
  const bool opaque = FormDependsOnOpacity(model) && IsOpaque(image);
  return EncodingPlan{*size, SelectOutputForm(model, opaque)};
}

// The unfiltered samples of one row.
std::size_t RowBytes(const EncodingPlan& plan);

// The bytes of all filtered rows, type bytes included. A stream that 64 bits
// cannot count is beyond any memory and throws std::bad_alloc.
std::size_t FilteredRowsSize(const EncodingPlan& plan);

}  // namespace filter
