#pragma once

// The steps of EncodePng in their order; EncodeWithBudget is EncodePng with
// the size of the fast path as a parameter, so that tests can send a small
// image down the streaming path.

#include <cstddef>

#include "filter/byte_stream.h"
#include "filter/encode/chunk_writer.h"
#include "filter/encode/output_form.h"
#include "filter/encode/pixel_pass.h"
#include "filter/encode/row_compression.h"
#include "filter/encode/row_filter.h"
#include "filter/error.h"
#include "filter/image/image_concept.h"
#include "filter/png/chunk_types.h"

namespace filter::encoder_internal {

// Refuses an empty image and one too large for IHDR's 32-bit fields.
Expected<ImageSize> CheckImageSize(const Rect& bounds);

// The bytes of all filtered rows, type bytes included. A stream that 64 bits
// cannot count is beyond any memory and throws std::bad_alloc.
std::size_t FilteredRowsSize(ImageSize size, OutputForm form);

// The signature and the IHDR chunk.
void WriteHeader(ChunkWriter& chunks, ImageSize size, OutputForm form);

// Everything after the form is chosen. `data` holds every buffer the row
// pass needs, so nothing can run out of memory once the signature is out.
template <Image I, class Data>
void WriteDatastream(ChunkWriter& chunks, const I& image, ImageSize size, OutputForm form,
                     RowFilter& filter, Data& data) {
  WriteHeader(chunks, size, form);
  if (chunks.ok() && FilterRows(image, form, size, filter, data)) data.Finish();
  chunks.WriteChunk(kIEND, {});
}

template <Image I>
Status EncodeWithBudget(ByteSink& stream, const I& image, std::size_t whole_stream_budget) {
  const Expected<ImageSize> size = CheckImageSize(image.Bounds());
  if (!size) return size.error();
  const filter::ColorModel model = image.ColorModel();
  const bool opaque = FormDependsOnOpacity(model) && IsOpaque(image);
  const OutputForm form = SelectOutputForm(model, opaque);

  const std::size_t bytes_per_pixel = Describe(form).bytes_per_pixel;
  const std::size_t row_bytes = std::size_t{size->width} * bytes_per_pixel;
  const std::size_t stream_size = FilteredRowsSize(*size, form);
  ChunkWriter chunks(stream);
  RowFilter filter(bytes_per_pixel, row_bytes);
  if (stream_size <= whole_stream_budget) {
    WholeStreamData data(chunks, stream_size, 1 + row_bytes);
    WriteDatastream(chunks, image, *size, form, filter, data);
  } else {
    StreamedData data(chunks, 1 + row_bytes);
    WriteDatastream(chunks, image, *size, form, filter, data);
  }
  return chunks.status();
}

}  // namespace filter::encoder_internal
