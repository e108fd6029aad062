#pragma once

// The two ways the filtered rows become IDAT chunks. The row pass hands
// each filtered row to one of them (see FilteredRowSink); both are made, with
// every buffer they need, before the first byte is written.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/encode/chunk_writer.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/idat_writer.h"
#include "filter/encode/pixel_pass.h"
#include "filter/encode/streaming_compressor.h"
#include "filter/image/large_buffer.h"

namespace filter::encoder_internal {

// The largest filtered row stream that is compressed whole (256 MiB). Up to
// it the encoder holds the stream and room for its compressed form, up to
// twice the budget, and compresses in one libdeflate call: the fast path,
// which every photo up to about 33 megapixels of 16-bit RGBA takes. Beyond
// it memory matters more than speed: rows go one by one into zlib, which
// takes about three times as long at the same level but holds only a few
// rows and a few hundred KiB of state, whatever the image's size.
inline constexpr std::size_t kWholeStreamBudget = std::size_t{256} << 20;

// Filtered rows one after another in one buffer.
class ContiguousRows {
 public:
  ContiguousRows(uint8_t* start, std::size_t row_size) : next_(start), row_size_(row_size) {}
  uint8_t* NextRow() { return next_; }
  bool RowDone() {
    next_ += row_size_;
    return true;
  }

 private:
  uint8_t* next_;
  std::size_t row_size_;
};

// The fast path: every filtered row in one buffer, then one libdeflate call,
// whose output goes out as IDAT chunks straight from its own buffer.
class WholeStreamData {
 public:
  WholeStreamData(ChunkWriter& chunks, std::size_t stream_size, std::size_t row_size);

  uint8_t* NextRow() { return rows_.NextRow(); }
  bool RowDone() { return rows_.RowDone(); }
  // Compresses the rows and sends the IDAT chunks.
  void Finish();

 private:
  ChunkWriter& chunks_;
  std::size_t stream_size_;
  LargeBuffer stream_;
  DeflateCompressor compressor_;
  ContiguousRows rows_;
};

// Bounded memory: each filtered row goes into zlib's streaming deflate as it
// comes, and its output through the IDAT buffer.
class StreamedData {
 public:
  StreamedData(ChunkWriter& chunks, std::size_t row_size);

  uint8_t* NextRow() { return row_.get(); }
  // Compresses the row; false once a write has failed, which ends the row
  // pass at the row whose compression met it.
  bool RowDone();
  // Ends the zlib stream and sends the last IDAT chunk.
  void Finish();

 private:
  ChunkWriter& chunks_;
  std::size_t row_size_;
  std::unique_ptr<uint8_t[]> row_;
  IdatWriter idat_;
  StreamingCompressor compressor_;
};

}  // namespace filter::encoder_internal
