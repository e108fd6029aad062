#pragma once

#include <concepts>

#include "filter/byte_stream.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/encoding_plan.h"
#include "filter/encode/image_rows.h"
#include "filter/error.h"
#include "filter/image/image_concept.h"
#include "filter/image/pixel_rows.h"

namespace filter {

// Writes image to stream as one PNG datastream: signature, IHDR, IDAT chunks
// and IEND, in the colour type and bit depth that its colour model and, where
// the model can carry alpha, its opacity call for. Nothing is written before
// the form is chosen and every buffer is reserved, so running out of memory
// (std::bad_alloc) leaves the stream untouched. Returns the first error met:
// a refused size, or the first failed write, after which nothing more is
// written.
template <Image I>
Status EncodePng(ByteSink& stream, const I& image, EncodeOptions options = {}) {
  const Expected<EncodingPlan> plan = PlanEncoding(image);
  if (!plan) return plan.error();
  ImageRows rows(image, *plan);
  return EncodeRows(stream, *plan, rows, options);
}

// The same datastream for the view View<D> over a decoded image that the
// caller hands over: once a row has been read through the view, its memory
// may take filtered rows, so the rows are filtered where the image is, and
// the image ends with the call. The plan, opacity scan included, reads the
// whole image before any row is overwritten, and every row is read in
// order, so At sees what it would see over an image that is kept.
template <template <Image> class View, class D>
requires requires(D& decoded) {
  { decoded.Pixels() } -> std::same_as<PixelRows&>;
}
Status EncodePng(ByteSink& stream, D image, EncodeOptions options = {}) {
  const View<D> view{image};
  const Expected<EncodingPlan> plan = PlanEncoding(view);
  if (!plan) return plan.error();
  ImageRows rows(view, *plan);
  return EncodeRows(stream, *plan, rows, options, &image.Pixels());
}

}  // namespace filter
