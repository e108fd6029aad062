#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/encode/chunk_writer.h"

namespace filter {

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
