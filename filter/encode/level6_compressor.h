#pragma once

#include <memory>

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

}  // namespace filter
