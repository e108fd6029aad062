#include "filter/encode/encode_rows.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "filter/encode/chunk_writer.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/piece_compressor.h"
#include "filter/encode/row_filter.h"
#include "filter/image/large_buffer.h"
#include "filter/image/memory_size.h"
#include "filter/png/chunk_types.h"
#include "filter/png/filter_type.h"

namespace filter {
namespace {

// Whether the filtered rows fit in the memory of the rows they are made
// from, from its start on. Filtering row y, once it is converted, writes up
// to (y + 1) * (1 + R), and stored row y + 1 starts (y + 1) * stride after
// the first: a filtered row no longer than a stored one never catches up, a
// longer one gains the difference a row on the stored rows, up to the last
// row, which has none after it.
bool FitsInPlace(const EncodingPlan& plan, std::size_t stream_size, PixelRows& rows) {
  const std::size_t filtered_row = 1 + RowBytes(plan);
  const std::size_t gain = filtered_row > rows.stride() ? filtered_row - rows.stride() : 0;
  // Both factors are at most the stream size.
  return gain * (plan.size.height - std::size_t{1}) <= rows.FirstRow() &&
         stream_size <= rows.Memory().size();
}

std::optional<LargeBuffer> OwnStreamUnless(const PixelRows* handed_over, std::size_t stream_size) {
  if (handed_over != nullptr) return std::nullopt;
  return std::optional<LargeBuffer>(std::in_place, stream_size);
}

HeaderFields HeaderOf(const EncodingPlan& plan) {
  const OutputFormInfo info = Describe(plan.form);
  return {plan.size.width, plan.size.height, info.bit_depth, info.color_type};
}

// The fast path: every filtered row in one buffer, then one libdeflate call,
// whose output goes out as IDAT chunks straight from its own buffer. The
// rows go into the memory of the handed-over rows, where they fit, or else
// into a buffer of their own. Every buffer is reserved before the header.
void WriteWholeStream(ChunkWriter& chunks, const EncodingPlan& plan, RowSource& rows,
                      std::size_t stream_size, PixelRows* handed_over) {
  RowFilter row_filter(FilterDistanceOf(plan), RowBytes(plan));
  const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(RowBytes(plan));
  std::optional<LargeBuffer> own_stream = OwnStreamUnless(handed_over, stream_size);
  uint8_t* const stream = own_stream ? own_stream->data() : handed_over->Memory().data();
  DeflateCompressor compressor(stream_size);
  chunks.WriteHeader(HeaderOf(plan));
  if (chunks.ok()) {
    row_filter.FilterRows(rows, plan.size.height, stream, scratch.get());
    WriteIdatChunks(chunks, compressor.Compress({stream, stream_size}));
  }
  chunks.WriteChunk(kIEND, {});
}

// Bounded memory: the rows are filtered into one buffer a piece at a time,
// and each piece, cut wherever it falls, inside a row too, is compressed on
// its own and sent through the IDAT buffer at once. Each row's filter type
// is chosen from costs alone and the row filtered straight into the pieces,
// so nothing is held of the rows but a piece and the unfiltered samples of
// the row and the one before it, however wide they are. The memory of
// handed-over rows already read goes back to the system as the piece fills,
// so that the piece takes the place of rows that are done with.
class PieceCompression {
 public:
  PieceCompression(ChunkWriter& chunks, const EncodingPlan& plan, std::size_t stream_size,
                   std::size_t piece_size, PixelRows* handed_over)
      : chunks_(chunks),
        handed_over_(handed_over),
        released_(handed_over ? handed_over->Memory().data() : nullptr),
        height_(plan.size.height),
        row_bytes_(RowBytes(plan)),
        stream_size_(stream_size),
        piece_size_(piece_size),
        row_filter_(FilterDistanceOf(plan), row_bytes_),
        piece_(std::make_unique_for_overwrite<uint8_t[]>(piece_size)),
        compressor_(piece_size),
        idat_(chunks) {}

  // Ends the row pass at the first piece whose write failed.
  void Write(RowSource& rows) {
    for (uint32_t row = 0; row < height_; ++row) {
      rows.Convert(row, row_filter_.Row().data());
      ReleaseRowsRead(row + 1);
      if (!FilterRow(row_filter_.Choose())) return;
      row_filter_.NextRow();
    }
    if (held_ > 0) Send();
    idat_.Close();
  }

 private:
  // The type byte and then the filtered bytes, as far as each piece goes;
  // false once a write has failed.
  bool FilterRow(FilterType type) {
    piece_[held_++] = type;
    if (held_ == piece_size_ && !Send()) return false;
    for (std::size_t begin = 0; begin < row_bytes_;) {
      const std::size_t count = std::min(piece_size_ - held_, row_bytes_ - begin);
      row_filter_.Apply(type, begin, count, piece_.get() + held_);
      held_ += count;
      begin += count;
      if (held_ == piece_size_ && !Send()) return false;
    }
    return true;
  }

  // The piece held, compressed, in parts no larger than an empty IDAT
  // buffer, so that every chunk but the last is full.
  bool Send() {
    sent_ += held_;
    std::span<const uint8_t> compressed =
        compressor_.Compress({piece_.get(), held_}, sent_ == stream_size_);
    held_ = 0;
    while (!compressed.empty()) {
      const std::size_t part = std::min(compressed.size(), IdatWriter::kCapacity);
      idat_.Append(compressed.first(part));
      compressed = compressed.subspan(part);
    }
    return chunks_.ok();
  }

  // The handed-over memory before row `unread`, room included, once it is
  // 64 KiB or more: a call for every few pages at most.
  void ReleaseRowsRead(uint32_t unread) {
    if (handed_over_ == nullptr) return;
    uint8_t* const end = handed_over_->Row(unread);
    if (end - released_ >= kReleaseStep) released_ = ReleasePages(released_, end);
  }
  static constexpr std::ptrdiff_t kReleaseStep = 64 << 10;

  ChunkWriter& chunks_;
  PixelRows* handed_over_;
  uint8_t* released_;
  uint32_t height_;
  std::size_t row_bytes_;
  std::size_t stream_size_;
  std::size_t piece_size_;
  std::size_t held_ = 0;
  std::size_t sent_ = 0;
  RowFilter row_filter_;
  std::unique_ptr<uint8_t[]> piece_;
  PieceCompressor compressor_;
  IdatWriter idat_;
};

// The path in pieces, its buffers reserved before the header.
void WritePieces(ChunkWriter& chunks, const EncodingPlan& plan, RowSource& rows,
                 std::size_t stream_size, std::size_t piece_size, PixelRows* handed_over) {
  PieceCompression compression(chunks, plan, stream_size, piece_size, handed_over);
  chunks.WriteHeader(HeaderOf(plan));
  if (chunks.ok()) compression.Write(rows);
  chunks.WriteChunk(kIEND, {});
}

}  // namespace

// The form's samples are whole bytes, so the filters reach back one pixel.
FilterDistance FilterDistanceOf(const EncodingPlan& plan) {
  return Describe(plan.form).bytes_per_pixel;
}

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

Status EncodeRows(ByteSink& stream, const EncodingPlan& plan, RowSource& rows,
                  EncodeOptions options, PixelRows* handed_over) {
  ChunkWriter chunks(stream);
  const std::size_t stream_size = FilteredRowsSize(plan);
  const bool whole = stream_size <= options.whole_stream_budget &&
                     (handed_over == nullptr || FitsInPlace(plan, stream_size, *handed_over));
  if (whole) {
    WriteWholeStream(chunks, plan, rows, stream_size, handed_over);
  } else {
    // A stream shorter than a piece is one piece, in buffers no larger than
    // it needs.
    const std::size_t piece_size = std::min(options.piece_size, stream_size);
    WritePieces(chunks, plan, rows, stream_size, piece_size, handed_over);
  }
  return chunks.status();
}

}  // namespace filter
