/*
 * Frames bytes as PNG chunks and passes them to a sink. IDAT data comes either through IdatWriter,
 * which buffers small pieces, or through WriteIdatChunks, which slices a finished stream; both end
 * in WriteChunk. Failures show only in the ChunkWriter's status, and the last buffered bytes need
 * a Close to go out.
 */
#include "filter/encode/chunk_writer.h"

#include <algorithm>
#include <cstring>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"
#include "filter/png/crc32.h"

namespace filter {

void ChunkWriter::Write(std::span<const uint8_t> bytes) {
  if (!status_.ok()) return;
  status_ = sink_.Write(bytes);
}

void ChunkWriter::WriteSignature() {
  Write(kPngSignature);
}

void ChunkWriter::WriteHeader(const HeaderFields& fields) {
  uint8_t ihdr[13];
  StoreBig32(ihdr, fields.width);
  StoreBig32(ihdr + 4, fields.height);
  ihdr[8] = fields.bit_depth;
  ihdr[9] = fields.color_type;
  ihdr[10] = 0;  // compression: deflate
  ihdr[11] = 0;  // filter method: adaptive
  ihdr[12] = 0;  // no interlace
  WriteSignature();
  WriteChunk(kIHDR, ihdr);
}

void ChunkWriter::WriteChunk(uint32_t type, std::span<const uint8_t> data) {
  if (!status_.ok()) return;
  uint8_t head[8];
  StoreBig32(head, static_cast<uint32_t>(data.size()));
  StoreBig32(head + 4, type);
  uint8_t crc[4];
  // The CRC covers type and data but not the length, so it starts at head + 4 and the first result
  // seeds the second call.
  StoreBig32(crc, Crc32(Crc32(0, std::span(head + 4, 4)), data));
  Write(head);
  Write(data);
  Write(crc);
}

IdatWriter::IdatWriter(ChunkWriter& chunks)
    : chunks_(chunks), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

void IdatWriter::Append(std::span<const uint8_t> piece) {
  // With 30000 bytes held, a piece of 5000 gives 2768 to the full chunk and leaves 2232 buffered.
  // An exact fit waits for the next non-empty piece or Close.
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
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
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
  // 70000 bytes go out as 32768, 32768 and 4464.
  while (!zlib_stream.empty() && chunks.ok()) {
    const std::size_t size = std::min(zlib_stream.size(), IdatWriter::kCapacity);
    chunks.WriteChunk(kIDAT, zlib_stream.first(size));
    zlib_stream = zlib_stream.subspan(size);
  }
}

}  // namespace filter
