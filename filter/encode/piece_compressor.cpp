#include "filter/encode/piece_compressor.h"

#include <libdeflate.h>

#include <optional>

#include "filter/inflate/block_walk.h"
#include "filter/png/big_endian.h"
#include "filter/report/internal_fault.h"

namespace filter {
namespace {

// The header of a zlib stream at the default level: deflate with a 32 KiB
// window, default level, no dictionary.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};

// The empty stored block after a piece: 3 header bits, the rest of their
// byte, and the lengths 0 and its complement.
constexpr std::size_t kMostJoinBytes = 1 + 4;
constexpr std::size_t kAdlerBytes = 4;
static_assert(kAdlerBytes <= kMostJoinBytes);

}  // namespace

// The output is left uninitialised, so only what the pieces fill becomes
// resident.
PieceCompressor::PieceCompressor(std::size_t max_piece)
    : compressor_(MakeLevel6Compressor()),
      bound_(libdeflate_deflate_compress_bound(compressor_.get(), max_piece)),
      output_(std::make_unique_for_overwrite<uint8_t[]>(sizeof kZlibHeader + bound_ +
                                                        kMostJoinBytes)) {}

std::span<const uint8_t> PieceCompressor::Compress(std::span<const uint8_t> piece, bool last) {
  uint8_t* const data = output_.get() + sizeof kZlibHeader;
  std::size_t size =
      libdeflate_deflate_compress(compressor_.get(), piece.data(), piece.size(), data, bound_);
  // The bound guarantees room, so a zero size would be a broken library.
  if (size == 0) DieInternalFault("libdeflate's bound too small");
  adler_ = libdeflate_adler32(adler_, piece.data(), piece.size());
  if (last) {
    StoreBig32(data + size, adler_);
    size += kAdlerBytes;
  } else {
    size = JoinToNext(data, size);
  }
  if (!first_) return {data, size};
  first_ = false;
  output_[0] = kZlibHeader[0];
  output_[1] = kZlibHeader[1];
  return {output_.get(), sizeof kZlibHeader + size};
}

std::size_t PieceCompressor::JoinToNext(uint8_t* data, std::size_t size) const {
  const std::optional<FinalBlock> final_block = WalkBlocks({data, size});
  // The library's own output is always a whole stream.
  if (!final_block) DieInternalFault("a compressed piece without a final block");
  const uint64_t header = final_block->header_bit;
  data[header / 8] &= static_cast<uint8_t>(~(1u << (header % 8)));
  // The stored block's header bits, all zero, start where the final block
  // ended, and zeros pad them to the byte.
  const uint64_t end = final_block->end_bit;
  data[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
  const auto lengths = static_cast<std::size_t>((end + 3 + 7) / 8);
  for (std::size_t i = static_cast<std::size_t>(end / 8) + 1; i < lengths; ++i)
    data[i] = 0;
  constexpr uint8_t kEmptyLengths[4] = {0x00, 0x00, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 4; ++i)
    data[lengths + i] = kEmptyLengths[i];
  return lengths + 4;
}

}  // namespace filter
