#pragma once

#include <cstdint>
#include <span>

#include "filter/byte_stream.h"
#include "filter/error.h"

namespace filter {

// Writes a PNG datastream's signature and chunks to a sink. It records the
// first failed write and skips every write after it, so the datastream is
// cut off at that point and the error can be returned unchanged.
class ChunkWriter {
 public:
  explicit ChunkWriter(ByteSink& sink) : sink_(sink) {}

  // The eight signature bytes, in one write.
  void WriteSignature();
  // One chunk in three writes: length and type, data (possibly empty), CRC.
  void WriteChunk(uint32_t type, std::span<const uint8_t> data);

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }

 private:
  void Write(std::span<const uint8_t> bytes);

  ByteSink& sink_;
  Status status_;
};

}  // namespace filter
