#include "filter/decode/idat_reader.h"

#include <algorithm>

#include "filter/png/chunk_types.h"

namespace filter {

Expected<std::span<const uint8_t>> IdatReader::Available() {
  if (begin_ == end_) {
    if (Status s = Refill(); !s) return s.error();
  }
  return std::span<const uint8_t>(buffer_ + begin_, end_ - begin_);
}

// Fills the read-ahead up to the smaller of its size and the rest of the
// chunk, so that what is taken never depends on how the input arrives.
Status IdatReader::Refill() {
  if (pending_) return *pending_;
  while (untaken_ == 0) {
    if (Status s = EnterNextChunk(); !s) return s;
  }
  begin_ = end_ = 0;
  const std::size_t target = std::min<std::size_t>(sizeof buffer_, untaken_);
  while (end_ < target) {
    Expected<std::size_t> n = chunks_.ReadSome(std::span<uint8_t>(buffer_ + end_, target - end_));
    if (!n || *n == 0) {
      Error error = n ? Error(ErrorKind::kUnexpectedEof) : n.error();
      if (end_ == 0) return error;
      pending_ = std::move(error);
      break;
    }
    chunks_.AddToCrc(std::span<const uint8_t>(buffer_ + end_, *n));
    end_ += *n;
    untaken_ -= static_cast<uint32_t>(*n);
  }
  return {};
}

// The current chunk is used up: check it and move on to the next IDAT chunk.
Status IdatReader::EnterNextChunk() {
  if (Status s = chunks_.CheckCrc(); !s) return s;
  Expected<ChunkHeader> header = chunks_.ReadHeader();
  if (!header) return header.error();
  if (header->type != kIDAT) return Error(ErrorKind::kNotEnoughPixelData);
  untaken_ = header->length;
  return {};
}

}  // namespace filter
