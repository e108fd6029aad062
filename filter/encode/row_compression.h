#pragma once

// The two ways the rows become the zlib stream in IDAT chunks. Each is made
// with every buffer it needs before the first byte is written, then takes
// the rows from the row source in order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "filter/encode/chunk_writer.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/encoding_plan.h"
#include "filter/encode/idat_writer.h"
#include "filter/encode/row_filter.h"
#include "filter/encode/streaming_compressor.h"
#include "filter/image/large_buffer.h"
#include "filter/image/pixel_rows.h"
#include "filter/png/filter_type.h"

namespace filter {

// A row filter for the plan's rows, whose distance is the form's bytes per
// pixel.
RowFilter RowFilterFor(const EncodingPlan& plan);

// The fast path's row pass: every row converted and filtered whole into out,
// one after another, each 1 + RowBytes(plan) bytes with its type byte first.
// Row y is written only after row y is converted. scratch is RowBytes(plan)
// bytes for the filter's candidates.
void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& row_filter,
                    uint8_t* scratch, uint8_t* out);

// The fast path: every filtered row in one buffer, then one libdeflate call,
// whose output goes out as IDAT chunks straight from its own buffer. The
// rows go into the memory of the handed-over rows, or else into a buffer of
// their own.
class WholeStreamCompression {
 public:
  WholeStreamCompression(ChunkWriter& chunks, const EncodingPlan& plan, std::size_t stream_size,
                         PixelRows* handed_over);

  // Filters every row into the stream buffer, compresses it and sends it.
  void Write(RowSource& rows);

 private:
  ChunkWriter& chunks_;
  EncodingPlan plan_;
  std::size_t stream_size_;
  RowFilter filter_;
  std::unique_ptr<uint8_t[]> scratch_;
  std::optional<LargeBuffer> own_stream_;
  uint8_t* stream_;
  DeflateCompressor compressor_;
};

// Bounded memory: each row is filtered in pieces straight into zlib's
// streaming deflate, whose output goes through the IDAT buffer. Nothing is
// held of a row but its unfiltered samples and those of the row before it.
class StreamedCompression {
 public:
  StreamedCompression(ChunkWriter& chunks, const EncodingPlan& plan);

  // Ends the row pass after the row whose compression met a failed write.
  void Write(RowSource& rows);

 private:
  // The filtered bytes handed to the compressor at a time.
  static constexpr std::size_t kPieceSize = 32768;

  void CompressRow(FilterType type);

  ChunkWriter& chunks_;
  uint32_t height_;
  std::size_t row_bytes_;
  RowFilter filter_;
  std::unique_ptr<uint8_t[]> piece_;
  IdatWriter idat_;
  StreamingCompressor compressor_;
};

}  // namespace filter
