#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/image/large_buffer.h"

struct libdeflate_compressor;

namespace filter {

// A libdeflate compressor at zlib's default level 6, the level that the
// header 78 9C marks, for both the whole-stream and the piece paths.
struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const;
};
using Level6Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// Throws std::bad_alloc where libdeflate finds no memory for its state.
Level6Compressor MakeLevel6Compressor();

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
