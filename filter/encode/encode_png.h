#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/byte_stream.h"
#include "filter/encode/idat_writer.h"
#include "filter/encode/output_form.h"
#include "filter/encode/row_filter.h"
#include "filter/error.h"
#include "filter/image/image_concept.h"
#include "filter/image/large_buffer.h"
#include "filter/png/chunk_types.h"

namespace filter {

namespace encoder_internal {

struct ImageSize {
  uint32_t width, height;
};

// Refuses an empty image and one too large for IHDR's 32-bit fields.
Expected<ImageSize> CheckImageSize(const Rect& bounds);

// The bytes of all filtered rows, type bytes included. A size beyond memory
// throws std::bad_alloc.
std::size_t FilteredRowsSize(ImageSize size, OutputForm form);

// The signature and the IHDR chunk.
void WriteHeader(ChunkWriter& chunks, ImageSize size, OutputForm form);

// Compresses the filtered rows into one zlib stream and sends it as IDAT
// chunks of IdatWriter::kCapacity bytes, the last one shorter.
void WriteImageData(ChunkWriter& chunks, std::span<const uint8_t> filtered_rows);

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

// Converts every pixel, once, into form F and filters row after row into out.
// The sizes come from the checked bounds, so the buffers hold whatever the
// image answers.
template <OutputForm F, Image I>
void FilterRows(const I& image, ImageSize size, uint8_t* out) {
  constexpr std::size_t kBytesPerPixel = Describe(F).bytes_per_pixel;
  const std::size_t row_bytes = std::size_t{size.width} * kBytesPerPixel;
  const Rect bounds = image.Bounds();
  RowFilter filter(kBytesPerPixel, row_bytes);
  for (uint32_t row = 0; row < size.height; ++row) {
    uint8_t* samples = filter.Row().data();
    const int64_t y = bounds.MinY + row;
    for (uint32_t column = 0; column < size.width; ++column) {
      StoreSamples<F>(samples + std::size_t{column} * kBytesPerPixel,
                      image.At(bounds.MinX + column, y));
    }
    filter.FilterRow(out + std::size_t{row} * (1 + row_bytes));
  }
}

// One dispatch per image to the conversion compiled for its form.
template <Image I>
void FilterRows(const I& image, OutputForm form, ImageSize size, uint8_t* out) {
  switch (form) {
    case OutputForm::Gray8:
      return FilterRows<OutputForm::Gray8>(image, size, out);
    case OutputForm::Gray16:
      return FilterRows<OutputForm::Gray16>(image, size, out);
    case OutputForm::RGB8:
      return FilterRows<OutputForm::RGB8>(image, size, out);
    case OutputForm::RGBA8:
      return FilterRows<OutputForm::RGBA8>(image, size, out);
    case OutputForm::RGB16:
      return FilterRows<OutputForm::RGB16>(image, size, out);
    case OutputForm::RGBA16:
      return FilterRows<OutputForm::RGBA16>(image, size, out);
  }
}

}  // namespace encoder_internal

// Writes image to stream as one PNG datastream: signature, IHDR, IDAT chunks
// and IEND, in the colour type and bit depth that its colour model and, where
// the model can carry alpha, its opacity call for. Nothing is written before
// the form is chosen. Returns the first error met: a refused size, or the
// first failed write, after which nothing more is written.
template <Image I>
Status EncodePng(ByteSink& stream, const I& image) {
  using namespace encoder_internal;
  const Expected<ImageSize> size = CheckImageSize(image.Bounds());
  if (!size) return size.error();
  const filter::ColorModel model = image.ColorModel();
  const bool opaque = FormDependsOnOpacity(model) && IsOpaque(image);
  const OutputForm form = SelectOutputForm(model, opaque);

  ChunkWriter chunks(stream);
  WriteHeader(chunks, *size, form);
  if (chunks.ok()) {
    const std::size_t filtered_size = FilteredRowsSize(*size, form);
    LargeBuffer filtered(filtered_size);
    FilterRows(image, form, *size, filtered.data());
    WriteImageData(chunks, {filtered.data(), filtered_size});
  }
  chunks.WriteChunk(kIEND, {});
  return chunks.status();
}

}  // namespace filter
