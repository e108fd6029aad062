#pragma once

#include <cstdint>
#include <span>

#include "filter/byte_stream.h"
#include "filter/error.h"

namespace filter {

// The length and type of a chunk, as its 8-byte header gives them.
struct ChunkHeader {
  uint32_t length;
  uint32_t type;
};

// Reads the framing of a datastream, the signature and then chunk after
// chunk, strictly in order and with exact sizes, so nothing beyond what the
// decoder needs is ever taken from the input. It keeps the running CRC of
// the current chunk.
class ChunkReader {
 public:
  explicit ChunkReader(ByteSource& source) : source_(source) {}

  // Reads the next chunk header and starts the CRC over its type. The first
  // call reads and checks the signature before it.
  Expected<ChunkHeader> ReadHeader();
  // Reads chunk data exactly and adds it to the CRC.
  Status ReadData(std::span<uint8_t> buffer);
  // One read of at most buffer.size() bytes of chunk data, added to the CRC;
  // 0 at the end of the input.
  Expected<std::size_t> ReadSomeData(std::span<uint8_t> buffer);
  // Reads and skips length bytes of chunk data, in pieces of at most 4096.
  Status SkipData(uint32_t length);
  // Reads the CRC field and compares it with the CRC of the chunk so far; a
  // mismatch names the chunk's type in its detail.
  Status CheckCrc();

 private:
  // Fills buffer whole, continuing short reads; "unexpected EOF" when the
  // input ends first.
  Status ReadExact(std::span<uint8_t> buffer);
  Status ReadSignature();
  void AddToCrc(std::span<const uint8_t> data);

  ByteSource& source_;
  bool signature_read_ = false;
  uint32_t crc_ = 0;
  uint32_t type_ = 0;
};

}  // namespace filter
