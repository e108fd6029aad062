#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "filter/decode/chunk_reader.h"
#include "filter/decode/inflater.h"
#include "filter/error.h"

namespace filter {

// The image data: the zlib stream that consecutive IDAT chunks carry, taken
// in as compressed bytes and handed out as filtered rows. It owns the CRC of
// every IDAT chunk it enters and the check that the data ends with the last
// row.
//
// Compressed bytes come through a read-ahead of 4096 bytes, refilled when it
// is empty; every read asks for at most what is left of the current chunk, so
// nothing past the chunk is taken. Inflated bytes go into a buffer of many
// rows that stays in cache. As in ChunkReader, a Read verb delivers exactly
// what it is asked for or fails, a Some verb what one step gives.
class IdatStream {
 public:
  // Starts inside the first IDAT chunk, whose header has been read.
  // longest_row: the largest request ReadRow will see.
  IdatStream(ChunkReader& chunks, uint32_t first_length, std::size_t longest_row);

  // Reads and checks the 2-byte zlib header and the dictionary identifier.
  Status ReadZlibHeader();

  // The next n inflated bytes, valid until the next call. An end of the input
  // or of the zlib stream before they are complete means the rows are short.
  Expected<const uint8_t*> ReadRow(std::size_t n);

  // After the last row: the zlib stream must end there, its checksum
  // matching, with nothing of the current chunk left in the input; then the
  // CRC of the chunk in which the data ended.
  Status Finish();

 private:
  enum class Stage { kData, kTrailer, kEnded };

  // The read-ahead: the buffered bytes not yet consumed, refilled when empty;
  // never empty on success.
  Expected<std::span<const uint8_t>> Buffered();
  void Consume(std::size_t n) { ahead_begin_ += n; }
  Status Refill();
  Status EnterNextChunk();
  // Exactly out.size() compressed bytes, not inflated.
  Status ReadCompressed(std::span<uint8_t> out);

  // Inflates up to out.size() bytes and returns how many came (at least
  // one), or 0 once the stream has ended and its checksum matched. A call
  // that produces bytes and then meets an error delivers the bytes; the
  // error comes with the next call.
  Expected<std::size_t> InflateSome(std::span<uint8_t> out);
  std::size_t RunInflater(std::span<uint8_t> out);
  Status CheckTrailer();

  ChunkReader& chunks_;
  uint32_t untaken_;
  uint8_t ahead_[4096];
  std::size_t ahead_begin_ = 0;
  std::size_t ahead_end_ = 0;
  // An error met by a refill that had already taken some bytes; it surfaces
  // once those bytes are used up, and nothing more is read after it.
  std::optional<Error> read_error_;

  Inflater inflater_;
  Stage stage_ = Stage::kData;
  uint32_t adler_ = 1;
  // Where DEFLATE errors say they are: compressed bytes from the first byte
  // after the 2-byte header, so a dictionary identifier counts.
  uint64_t offset_ = 0;
  std::optional<Error> inflate_error_;

  // Made when the first row is wanted, after the image.
  std::size_t row_capacity_;
  std::unique_ptr<uint8_t[]> rows_;
  std::size_t rows_begin_ = 0;
  std::size_t rows_end_ = 0;
};

}  // namespace filter
