#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter/decode/chunk_reader.h"
#include "filter/error.h"

namespace filter {

// The compressed image data: the data of consecutive IDAT chunks, taken from
// the input through a read-ahead of 4096 bytes. Every read asks for at most
// what is left of the current chunk, so nothing past the chunk is taken.
class IdatReader {
 public:
  // Starts inside the first IDAT chunk, whose header has been read.
  IdatReader(ChunkReader& chunks, uint32_t first_length)
      : chunks_(chunks), untaken_(first_length) {}

  // The buffered bytes not yet consumed, refilling the read-ahead when it is
  // empty; never empty on success.
  Expected<std::span<const uint8_t>> Available();
  void Consume(std::size_t n) { begin_ += n; }

  // Bytes of the current chunk that have not been taken from the input.
  uint32_t UntakenBytes() const { return untaken_; }
  // Reads the CRC field of the current chunk and checks it.
  Status CheckCrc() { return chunks_.CheckCrc(); }

 private:
  Status Refill();
  Status EnterNextChunk();

  ChunkReader& chunks_;
  uint32_t untaken_;
  uint8_t buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // An error met by a refill that had already taken some bytes; it surfaces
  // once those bytes are used up, and nothing more is read after it.
  std::optional<Error> pending_;
};

}  // namespace filter
