#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/byte_stream.h"
#include "filter/error.h"

namespace filter {

// The IHDR fields that vary; the methods are always 0, no interlace.
struct HeaderFields {
  uint32_t width, height;
  uint8_t bit_depth, color_type;
};

// Writes a PNG datastream's signature and chunks to a sink. It records the
// first failed write and skips every write after it, so the datastream is
// cut off at that point and the error can be returned unchanged.
class ChunkWriter {
 public:
  explicit ChunkWriter(ByteSink& sink) : sink_(sink) {}

  // The eight signature bytes, in one write.
  void WriteSignature();
  // The signature and the IHDR chunk.
  void WriteHeader(const HeaderFields& fields);
  // One chunk in three writes: length and type, data (possibly empty), CRC.
  void WriteChunk(uint32_t type, std::span<const uint8_t> data);

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }

 private:
  void Write(std::span<const uint8_t> bytes);

  ByteSink& sink_;
  Status status_;
};

// Gathers a zlib stream into IDAT chunks of kCapacity bytes. A piece that
// does not fit in the free room tops the buffer up and sends it, and the
// rest is handled the same way; a piece larger than the room of an empty
// buffer goes out whole as one chunk. No IDAT chunk is ever empty.
class IdatWriter {
 public:
  static constexpr std::size_t kCapacity = 32768;

  explicit IdatWriter(ChunkWriter& chunks);

  void Append(std::span<const uint8_t> piece);
  // Sends what the buffer holds as the last IDAT chunk.
  void Close();

  std::size_t FreeRoom() const { return kCapacity - fill_; }

 private:
  void Flush();

  ChunkWriter& chunks_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t fill_ = 0;
};

// Sends a whole zlib stream as the IDAT chunks that an IdatWriter makes of
// it in pieces of kCapacity bytes (every chunk full but the last), straight
// from the stream's own memory, with no buffer of its own.
void WriteIdatChunks(ChunkWriter& chunks, std::span<const uint8_t> zlib_stream);

}  // namespace filter
