/*
 * Frames PNG chunks for the sink, with all output going through one private write that does
 * nothing after the first failure.
 */
#include "filter/encode/chunk_writer.h"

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

void ChunkWriter::WriteChunk(uint32_t type, std::span<const uint8_t> data) {
  if (!status_.ok()) return;
  uint8_t head[8];
  StoreBig32(head, static_cast<uint32_t>(data.size()));
  StoreBig32(head + 4, type);
  uint8_t crc[4];
  // The CRC covers the type and data but not the length, so it is chained over two spans.
  StoreBig32(crc, Crc32(Crc32(0, std::span(head + 4, 4)), data));
  Write(head);
  Write(data);
  Write(crc);
}

}  // namespace filter
