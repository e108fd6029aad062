#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/encode/level6_compressor.h"
#include "filter/image/large_buffer.h"

namespace filter {

// Compresses a whole buffer into one zlib stream at the default level 6:
// header 78 9C, DEFLATE data, Adler-32. Everything it needs is reserved when
// it is made, so running out of memory throws std::bad_alloc there and
// never while compressing.
class DeflateCompressor {
 public:
  // Room for the stream of any input of up to max_input bytes.
  explicit DeflateCompressor(std::size_t max_input);

  // The zlib stream of input, at most max_input bytes long; it stays valid
  // until the next call.
  std::span<const uint8_t> Compress(std::span<const uint8_t> input);

 private:
  Level6Compressor compressor_;
  std::size_t bound_;
  LargeBuffer output_;
};

}  // namespace filter
