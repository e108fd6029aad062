#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "filter/decode/chunk_reader.h"
#include "filter/error.h"
#include "filter/inflate/zlib_stream.h"

namespace filter {

// The image data: the zlib stream that consecutive IDAT chunks carry, taken
// in as compressed bytes and handed out as filtered rows. It owns the CRC of
// every IDAT chunk it enters and the check that the data ends with the last
// row; the zlib stream, its header and trailer included, is ZlibStream's,
// to which this only hands the bytes.
//
// Compressed bytes come through a read-ahead of 4096 bytes, refilled when it
// is empty and the inflater needs more; every read asks for at most what is
// left of the current chunk, so nothing past the chunk is taken. A stored
// block of 4096 bytes or more still to come while the read-ahead is empty
// is read straight into the rows.
//
// Rows are inflated into memory that serves as the inflater's window: the
// tail of the image's own pixel memory, where every row fits and nothing
// moves (SetRowsInPlace), or a buffer of the stream's own that keeps the last
// 32 KiB when it fills (SetRowBuffer). Input is read only for a row that
// is not yet complete, so each complete row is checked before more is read.
class IdatStream {
 public:
  // Starts inside the first IDAT chunk, whose header has been read.
  IdatStream(ChunkReader& chunks, uint32_t first_length);

  // Reads and checks the zlib header and the dictionary identifier, before
  // the memory for the rows is made.
  Status ReadZlibHeader();

  // Rows decoded in place, for the kinds whose stored row is the raw row
  // (so a row's stride is its bytes, and the rows have no gaps): the
  // filtered rows are inflated into the tail of the memory that holds the
  // stored rows, and each is unfiltered forward into its place while
  // inflation goes on. The room that `height` rows of `row_bytes` need past
  // the last stored row, and the rows' memory from the first stored row to
  // the end of that room, into which the rows then go.
  static std::size_t InPlaceSpare(std::size_t row_bytes, std::size_t height);
  void SetRowsInPlace(std::span<uint8_t> rows_and_spare, std::size_t row_bytes, std::size_t height);
  // Or rows into a buffer of the stream's own, made now, for rows of up to
  // longest_row bytes. One of the two comes before the first row.
  void SetRowBuffer(std::size_t longest_row);

  // The next n inflated bytes, valid until the next call. An end of the input
  // or of the zlib stream before they are complete means the rows are short.
  Expected<const uint8_t*> ReadRow(std::size_t n);

  // After the last row: the zlib stream must end there, its checksum
  // matching, with nothing of the current chunk left in the input; then the
  // CRC of the chunk in which the data ended.
  Status Finish();

 private:
  // What a step of inflation gave: bytes first, then how it ended.
  struct Inflated {
    std::size_t produced;
    Status status;
  };

  // The read-ahead.
  std::span<const uint8_t> Ahead() const {
    return std::span<const uint8_t>(ahead_ + ahead_begin_, ahead_end_ - ahead_begin_);
  }
  Status Refill();
  Status ReachUntakenData();
  Expected<std::size_t> ReadChunkData(std::span<uint8_t> out);
  Status EnterNextChunk();

  // Inflates into [out, out_end) until at least `wanted` bytes have come or
  // the stream ends, fails or fills the room; input is read only while
  // fewer have come. 0 bytes and no error: the stream has ended and its
  // checksum matched, or there was no room.
  Inflated InflateAtLeast(std::size_t wanted, uint8_t* out, uint8_t* out_end);
  Expected<std::size_t> TakeMoreInput(uint8_t* out, uint8_t* out_end);
  // Makes room for a row of n bytes in the stream's own buffer.
  void MakeRoom(std::size_t n);

  ChunkReader& chunks_;
  uint32_t untaken_;
  uint8_t ahead_[4096];
  std::size_t ahead_begin_ = 0;
  std::size_t ahead_end_ = 0;

  ZlibStream zlib_;
  // The error that ends the stream, met by a read that had already taken
  // bytes or by the inflater after it had delivered some: it surfaces once
  // those bytes are used up, and nothing more is read after it.
  std::optional<Error> pending_;

  // The inflated bytes: rows are read from read_ up to write_, the inflater
  // writes from write_ up to area_end_.
  std::unique_ptr<uint8_t[]> own_buffer_;
  uint8_t* area_begin_ = nullptr;
  uint8_t* area_end_ = nullptr;
  uint8_t* read_ = nullptr;
  uint8_t* write_ = nullptr;
};

}  // namespace filter
