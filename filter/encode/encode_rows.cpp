#include "filter/encode/encode_rows.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "filter/encode/chunk_writer.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/idat_writer.h"
#include "filter/encode/streaming_compressor.h"
#include "filter/image/large_buffer.h"
#include "filter/image/memory_size.h"
#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"
#include "filter/png/filter_type.h"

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

// The fast path: every filtered row in one buffer, then one libdeflate call,
// whose output goes out as IDAT chunks straight from its own buffer. The
// rows go into the memory of the handed-over rows, or else into a buffer of
// their own.
class WholeStreamCompression {
 public:
  WholeStreamCompression(ChunkWriter& chunks, const EncodingPlan& plan, std::size_t stream_size,
                         PixelRows* handed_over)
      : chunks_(chunks),
        plan_(plan),
        stream_size_(stream_size),
        row_filter_(RowFilterFor(plan)),
        scratch_(std::make_unique_for_overwrite<uint8_t[]>(RowBytes(plan))),
        own_stream_(OwnStreamUnless(handed_over, stream_size)),
        stream_(own_stream_ ? own_stream_->data() : FilterInPlace(plan, stream_size, *handed_over)),
        compressor_(stream_size) {}

  // Filters every row into the stream buffer, compresses it and sends it.
  void Write(RowSource& rows) {
    FilterEveryRow(plan_, rows, row_filter_, scratch_.get(), stream_);
    WriteIdatChunks(chunks_, compressor_.Compress({stream_, stream_size_}));
  }

 private:
  ChunkWriter& chunks_;
  EncodingPlan plan_;
  std::size_t stream_size_;
  RowFilter row_filter_;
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
  StreamedCompression(ChunkWriter& chunks, const EncodingPlan& plan)
      : chunks_(chunks),
        height_(plan.size.height),
        row_bytes_(RowBytes(plan)),
        row_filter_(RowFilterFor(plan)),
        piece_(std::make_unique_for_overwrite<uint8_t[]>(kPieceSize)),
        idat_(chunks),
        compressor_(idat_) {}

  // Ends the row pass after the row whose compression met a failed write.
  void Write(RowSource& rows) {
    for (uint32_t row = 0; row < height_; ++row) {
      rows.Convert(row, row_filter_.Row().data());
      CompressRow(row_filter_.Choose());
      row_filter_.NextRow();
      if (!chunks_.ok()) return;
    }
    compressor_.Finish();
    idat_.Close();
  }

 private:
  // The filtered bytes handed to the compressor at a time.
  static constexpr std::size_t kPieceSize = 32768;

  // The type byte and then the filtered bytes, a piece at a time.
  void CompressRow(FilterType type) {
    uint8_t* const piece = piece_.get();
    piece[0] = type;
    std::size_t filled = 1;
    for (std::size_t begin = 0; begin < row_bytes_ && chunks_.ok();) {
      const std::size_t count = std::min(kPieceSize - filled, row_bytes_ - begin);
      row_filter_.Apply(type, begin, count, piece + filled);
      compressor_.Compress({piece, filled + count});
      begin += count;
      filled = 0;
    }
  }

  ChunkWriter& chunks_;
  uint32_t height_;
  std::size_t row_bytes_;
  RowFilter row_filter_;
  std::unique_ptr<uint8_t[]> piece_;
  IdatWriter idat_;
  StreamingCompressor compressor_;
};

// The signature and the IHDR chunk.
void WriteHeader(ChunkWriter& chunks, const EncodingPlan& plan) {
  const OutputFormInfo info = Describe(plan.form);
  uint8_t ihdr[13];
  StoreBig32(ihdr, plan.size.width);
  StoreBig32(ihdr + 4, plan.size.height);
  ihdr[8] = info.bit_depth;
  ihdr[9] = info.color_type;
  ihdr[10] = 0;  // compression: deflate
  ihdr[11] = 0;  // filter method: adaptive
  ihdr[12] = 0;  // no interlace
  chunks.WriteSignature();
  chunks.WriteChunk(kIHDR, ihdr);
}

template <class Compression>
void WriteDatastream(ChunkWriter& chunks, const EncodingPlan& plan, RowSource& rows,
                     Compression& compression) {
  WriteHeader(chunks, plan);
  if (chunks.ok()) compression.Write(rows);
  chunks.WriteChunk(kIEND, {});
}

}  // namespace

std::size_t RowBytes(const EncodingPlan& plan) {
  return MemorySize(uint64_t{plan.size.width} * Describe(plan.form).bytes_per_pixel);
}

std::size_t FilteredRowsSize(const EncodingPlan& plan) {
  // A row, width × bytes per pixel, stays below 2^35, so only the product
  // with the height can overflow.
  const uint64_t row = 1 + uint64_t{RowBytes(plan)};
  uint64_t total = 0;
  if (__builtin_mul_overflow(row, uint64_t{plan.size.height}, &total)) throw std::bad_alloc();
  return MemorySize(total);
}

// The form's samples are whole bytes, so the filters reach back one pixel.
RowFilter RowFilterFor(const EncodingPlan& plan) {
  const FilterDistance distance = Describe(plan.form).bytes_per_pixel;
  return {distance, RowBytes(plan)};
}

void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& row_filter,
                    uint8_t* scratch, uint8_t* out) {
  const std::size_t row_size = 1 + RowBytes(plan);
  for (uint32_t row = 0; row < plan.size.height; ++row) {
    rows.Convert(row, row_filter.Row().data());
    row_filter.FilterRow(out + std::size_t{row} * row_size, scratch);
  }
}

Status EncodeRows(ByteSink& stream, const EncodingPlan& plan, RowSource& rows,
                  EncodeOptions options, PixelRows* handed_over) {
  ChunkWriter chunks(stream);
  const std::size_t stream_size = FilteredRowsSize(plan);
  if (stream_size <= options.whole_stream_budget) {
    WholeStreamCompression compression(chunks, plan, stream_size, handed_over);
    WriteDatastream(chunks, plan, rows, compression);
  } else {
    StreamedCompression compression(chunks, plan);
    WriteDatastream(chunks, plan, rows, compression);
  }
  return chunks.status();
}

}  // namespace filter
