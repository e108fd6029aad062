#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "filter/encode/deflate_compressor.h"

namespace filter {

// Compresses a stream a piece at a time into one zlib stream at the default
// level 6: header 78 9C, the DEFLATE data of each piece, and the Adler-32 of
// them all. Each piece is compressed whole and on its own, with no history
// from the pieces before it, which costs next to nothing in size at piece
// sizes of a MiB or more. The final block that the compression of each piece
// but the last ends with is made an ordinary one and followed by an empty
// stored block, as a sync flush ends one, so that the next piece starts on a
// byte. A stream of one piece is byte for byte the zlib stream that one
// whole-buffer call gives.
//
// Everything it needs is reserved when it is made, so running out of memory
// throws std::bad_alloc there and never while compressing.
class PieceCompressor {
 public:
  // Room for pieces of up to max_piece bytes.
  explicit PieceCompressor(std::size_t max_piece);

  // The next part of the zlib stream: for the first piece the header before
  // it, for the last the Adler-32 after it. It stays valid until the next
  // call.
  std::span<const uint8_t> Compress(std::span<const uint8_t> piece, bool last);

 private:
  // Ends the piece's DEFLATE data of `size` bytes at data so that more
  // blocks may follow; returns its new size.
  std::size_t JoinToNext(uint8_t* data, std::size_t size) const;

  Level6Compressor compressor_;
  std::size_t bound_;
  std::unique_ptr<uint8_t[]> output_;
  bool first_ = true;
  uint32_t adler_ = 1;
};

}  // namespace filter
