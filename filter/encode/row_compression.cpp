#include "filter/encode/row_compression.h"

#include <algorithm>

namespace filter {
namespace {

// Makes room for the filtered rows in the memory of the rows they are made
// from, and returns where they start: at the memory's start. Filtering row
// y, once it is converted, writes up to (y + 1) * (1 + R), and stored row
// y + 1 starts (y + 1) * stride after the first: a filtered row no longer
// than a stored one never catches up, a longer one gains the difference a
// row on the stored rows, up to the last row, which has none after it.
uint8_t* FilterInPlace(const EncodingPlan& plan, std::size_t stream_size, PixelRows& rows) {
  const std::size_t filtered_row = 1 + RowBytes(plan);
  const std::size_t gain = filtered_row > rows.stride() ? filtered_row - rows.stride() : 0;
  // Both factors are at most the stream size.
  rows.EnsureRoom(gain * (plan.size.height - std::size_t{1}), stream_size);
  return rows.Memory().data();
}

std::optional<LargeBuffer> OwnStreamUnless(const PixelRows* handed_over, std::size_t stream_size) {
  if (handed_over != nullptr) return std::nullopt;
  return std::optional<LargeBuffer>(std::in_place, stream_size);
}

}  // namespace

RowFilter RowFilterFor(const EncodingPlan& plan) {
  return {Describe(plan.form).bytes_per_pixel, RowBytes(plan)};
}

void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& row_filter,
                    uint8_t* scratch, uint8_t* out) {
  const std::size_t row_size = 1 + RowBytes(plan);
  for (uint32_t row = 0; row < plan.size.height; ++row) {
    rows.Convert(row, row_filter.Row().data());
    row_filter.FilterRow(out + std::size_t{row} * row_size, scratch);
  }
}

WholeStreamCompression::WholeStreamCompression(ChunkWriter& chunks, const EncodingPlan& plan,
                                               std::size_t stream_size, PixelRows* handed_over)
    : chunks_(chunks),
      plan_(plan),
      stream_size_(stream_size),
      filter_(RowFilterFor(plan)),
      scratch_(std::make_unique_for_overwrite<uint8_t[]>(RowBytes(plan))),
      own_stream_(OwnStreamUnless(handed_over, stream_size)),
      stream_(own_stream_ ? own_stream_->data() : FilterInPlace(plan, stream_size, *handed_over)),
      compressor_(stream_size) {}

void WholeStreamCompression::Write(RowSource& rows) {
  FilterEveryRow(plan_, rows, filter_, scratch_.get(), stream_);
  WriteIdatChunks(chunks_, compressor_.Compress({stream_, stream_size_}));
}

StreamedCompression::StreamedCompression(ChunkWriter& chunks, const EncodingPlan& plan)
    : chunks_(chunks),
      height_(plan.size.height),
      row_bytes_(RowBytes(plan)),
      filter_(RowFilterFor(plan)),
      piece_(std::make_unique_for_overwrite<uint8_t[]>(kPieceSize)),
      idat_(chunks),
      compressor_(idat_) {}

void StreamedCompression::Write(RowSource& rows) {
  for (uint32_t row = 0; row < height_; ++row) {
    rows.Convert(row, filter_.Row().data());
    CompressRow(filter_.Choose());
    // Only after the row is compressed: Apply still reads both the current and the previous row.
    filter_.NextRow();
    if (!chunks_.ok()) return;
  }
  compressor_.Finish();
  idat_.Close();
}

// The type byte and then the filtered bytes, a piece at a time.
void StreamedCompression::CompressRow(FilterType type) {
  uint8_t* const piece = piece_.get();
  piece[0] = type;
  // The type byte takes one place in the first piece only: 40000 row bytes go out as 1 + 32767,
  // then 7233.
  std::size_t filled = 1;
  for (std::size_t begin = 0; begin < row_bytes_ && chunks_.ok();) {
    const std::size_t count = std::min(kPieceSize - filled, row_bytes_ - begin);
    filter_.Apply(type, begin, count, piece + filled);
    compressor_.Compress({piece, filled + count});
    begin += count;
    filled = 0;
  }
}

}  // namespace filter
