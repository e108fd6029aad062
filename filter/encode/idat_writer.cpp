/*
 * Cuts a zlib stream into IDAT chunks, either straight from a finished stream or through a buffer,
 * whose tail is sent only by Close.
 */
#include "filter/encode/idat_writer.h"

#include <algorithm>
#include <cstring>

#include "filter/png/chunk_types.h"

namespace filter {

IdatWriter::IdatWriter(ChunkWriter& chunks)
    : chunks_(chunks), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

void IdatWriter::Append(std::span<const uint8_t> piece) {
  // With 30000 bytes held, a 5000-byte piece tops up 2768, flushes and leaves 2232 buffered. An
  // exact fit stays in the buffer until more bytes or Close arrive.
  while (piece.size() > FreeRoom()) {
    if (fill_ == 0) {
      chunks_.WriteChunk(kIDAT, piece);
      return;
    }
    const std::size_t top_up = FreeRoom();
    std::memcpy(buffer_.get() + fill_, piece.data(), top_up);
    fill_ = kCapacity;
    Flush();
    piece = piece.subspan(top_up);
  }
  // An empty span may hold a null pointer, which memcpy must not be given.
  if (!piece.empty()) std::memcpy(buffer_.get() + fill_, piece.data(), piece.size());
  fill_ += piece.size();
}

void IdatWriter::Close() {
  if (fill_ > 0) Flush();
}

void IdatWriter::Flush() {
  chunks_.WriteChunk(kIDAT, std::span(buffer_.get(), fill_));
  fill_ = 0;
}

void WriteIdatChunks(ChunkWriter& chunks, std::span<const uint8_t> zlib_stream) {
  while (!zlib_stream.empty() && chunks.ok()) {
    const std::size_t size = std::min(zlib_stream.size(), IdatWriter::kCapacity);
    chunks.WriteChunk(kIDAT, zlib_stream.first(size));
    zlib_stream = zlib_stream.subspan(size);
  }
}

}  // namespace filter
