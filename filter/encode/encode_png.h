#pragma once

#include "filter/byte_stream.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/encoding_plan.h"
#include "filter/encode/image_rows.h"
#include "filter/error.h"
#include "filter/image/image_concept.h"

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

}  // namespace filter
