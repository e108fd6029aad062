#pragma once

// The encoder's two passes over the pixels, as templates on the image type
// so that the loops see through its `At`: the opacity scan and the row pass
// that converts and filters every row.

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "filter/encode/output_form.h"
#include "filter/encode/row_filter.h"
#include "filter/image/image_concept.h"

namespace filter::encoder_internal {

struct ImageSize {
  uint32_t width, height;
};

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

// Where the row pass puts its filtered rows: each row (type byte first) goes
// to NextRow(), then RowDone() takes it and says whether to go on.
template <class R>
concept FilteredRowSink = requires(R rows) {
  { rows.NextRow() } -> std::same_as<uint8_t*>;
  { rows.RowDone() } -> std::same_as<bool>;
};

// Converts every pixel, once, into form F and filters row after row into
// rows, until the last row or until rows says stop. Returns whether every
// row was taken. The sizes come from the checked bounds, so the buffers hold
// whatever the image answers.
template <OutputForm F, Image I, FilteredRowSink Rows>
bool FilterRows(const I& image, ImageSize size, RowFilter& filter, Rows& rows) {
  constexpr std::size_t kBytesPerPixel = Describe(F).bytes_per_pixel;
  const Rect bounds = image.Bounds();
  for (uint32_t row = 0; row < size.height; ++row) {
    uint8_t* samples = filter.Row().data();
    const int64_t y = bounds.MinY + row;
    for (uint32_t column = 0; column < size.width; ++column) {
      StoreSamples<F>(samples + std::size_t{column} * kBytesPerPixel,
                      image.At(bounds.MinX + column, y));
    }
    filter.FilterRow(rows.NextRow());
    if (!rows.RowDone()) return false;
  }
  return true;
}

// One dispatch per image to the conversion compiled for its form.
template <Image I, FilteredRowSink Rows>
bool FilterRows(const I& image, OutputForm form, ImageSize size, RowFilter& filter, Rows& rows) {
  switch (form) {
    case OutputForm::Gray8:
      return FilterRows<OutputForm::Gray8>(image, size, filter, rows);
    case OutputForm::Gray16:
      return FilterRows<OutputForm::Gray16>(image, size, filter, rows);
    case OutputForm::RGB8:
      return FilterRows<OutputForm::RGB8>(image, size, filter, rows);
    case OutputForm::RGBA8:
      return FilterRows<OutputForm::RGBA8>(image, size, filter, rows);
    case OutputForm::RGB16:
      return FilterRows<OutputForm::RGB16>(image, size, filter, rows);
    case OutputForm::RGBA16:
      return FilterRows<OutputForm::RGBA16>(image, size, filter, rows);
  }
  return false;
}

}  // namespace filter::encoder_internal
