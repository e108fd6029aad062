#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace filter::test {

// Where the blocks of a raw DEFLATE stream lie: the bit at which each block
// starts, in order, and the bit after the final one.
struct BlockRecord {
  std::vector<uint64_t> starts;
  uint64_t end_bit;
  bool operator==(const BlockRecord&) const = default;
};
std::ostream& operator<<(std::ostream& out, const BlockRecord& record);

// zlib's record, the oracle: its raw inflate with its 32 KiB window, run
// with Z_BLOCK, which stops at every block boundary and tells the bit it
// stopped at. None where zlib refuses the stream or the stream ends before
// its final block does.
std::optional<BlockRecord> BlocksByZlib(std::span<const uint8_t> deflate);

// Our block walk's record of the same. Its final block must be the last one
// recorded, or the record is dropped, which no oracle gives.
std::optional<BlockRecord> BlocksByWalk(std::span<const uint8_t> deflate);

}  // namespace filter::test
