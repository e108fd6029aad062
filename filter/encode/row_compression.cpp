/*
 * Turns the image's rows into the zlib stream of the IDAT chunks in one of two ways. The
 * whole-stream way filters all rows into one buffer and compresses that in one call. The streamed
 * way chooses a row's filter type from costs alone, then filters and compresses the row piece by
 * piece. Both let the row source write into the row filter's own buffer, in row order, because
 * each row is predicted from the one before.
 */
#include "filter/encode/row_compression.h"

#include <algorithm>

namespace filter {

RowFilter RowFilterFor(const EncodingPlan& plan) {
  return {Describe(plan.form).bytes_per_pixel, RowBytes(plan)};
}

void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& filter, uint8_t* spare,
                    uint8_t* out) {
  const std::size_t row_size = 1 + RowBytes(plan);
  for (uint32_t row = 0; row < plan.size.height; ++row) {
    // Row() is asked for again each time, since filtering a row swaps the filter's two row
    // buffers.
    rows.Convert(row, filter.Row().data());
    filter.FilterRow(out + std::size_t{row} * row_size, spare);
  }
}

WholeStreamCompression::WholeStreamCompression(ChunkWriter& chunks, const EncodingPlan& plan,
                                               std::size_t stream_size)
    : chunks_(chunks),
      plan_(plan),
      stream_size_(stream_size),
      filter_(RowFilterFor(plan)),
      spare_(std::make_unique_for_overwrite<uint8_t[]>(RowBytes(plan))),
      stream_(stream_size),
      compressor_(stream_size) {}

void WholeStreamCompression::Write(RowSource& rows) {
  FilterEveryRow(plan_, rows, filter_, spare_.get(), stream_.data());
  WriteIdatChunks(chunks_, compressor_.Compress({stream_.data(), stream_size_}));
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
