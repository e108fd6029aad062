#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter/image/large_buffer.h"

struct libdeflate_compressor;

namespace filter {

// Compresses a whole buffer into one zlib stream at the default level 6:
// header 78 9C, DEFLATE data, Adler-32. Running out of memory throws
// std::bad_alloc.
class DeflateCompressor {
 public:
  DeflateCompressor();
  ~DeflateCompressor();
  DeflateCompressor(const DeflateCompressor&) = delete;
  DeflateCompressor& operator=(const DeflateCompressor&) = delete;

  // The zlib stream of input; it stays valid until the next call.
  std::span<const uint8_t> Compress(std::span<const uint8_t> input);

 private:
  libdeflate_compressor* compressor_;
  std::optional<LargeBuffer> output_;
};

}  // namespace filter
