#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace filter {

// Where the last block of a raw DEFLATE stream lies, in bits from the
// stream's first bit (bit 0 is the lowest bit of the first byte).
struct FinalBlock {
  uint64_t header_bit;  // its first header bit, the one that marks it final
  uint64_t end_bit;     // the first bit after it: the end of the stream
};

// Reads a whole raw DEFLATE stream block by block and symbol by symbol,
// writing nothing: it decodes every code but copies no byte, which makes it
// several times cheaper than inflating. It accepts exactly the complete
// streams zlib's raw inflate accepts (with its 32 KiB window) and gives
// their final block; a stream refused, or cut short before its final block
// ends, gives none. Bytes after the final block are never read.
//
// With block_starts, the bit where each block's header starts is appended
// there, in order: for tests that compare every block.
std::optional<FinalBlock> WalkBlocks(std::span<const uint8_t> deflate,
                                     std::vector<uint64_t>* block_starts = nullptr);

}  // namespace filter
