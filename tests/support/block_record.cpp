#include "support/block_record.h"

#include <zlib.h>

#include <stdexcept>

#include "filter/inflate/block_walk.h"

namespace filter::test {
namespace {

// zlib's data_type after a call: the bits it holds of the last byte taken,
// plus 64 once it has read the final block's header, plus 128 at a block
// boundary.
constexpr int kHeldBits = 63;
constexpr int kAtBoundary = 128;

}  // namespace

std::ostream& operator<<(std::ostream& out, const BlockRecord& record) {
  out << record.starts.size() << " blocks at";
  for (uint64_t start : record.starts)
    out << ' ' << start;
  return out << ", ending at " << record.end_bit;
}

std::optional<BlockRecord> BlocksByZlib(std::span<const uint8_t> deflate) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  z.next_in = const_cast<Bytef*>(deflate.data());
  z.avail_in = static_cast<uInt>(deflate.size());
  // The output is dropped: zlib keeps its own window.
  uint8_t out[1 << 15];
  BlockRecord record{{0}, 0};
  std::optional<BlockRecord> result;
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int status = inflate(&z, Z_BLOCK);
    const uint64_t bit = uint64_t{z.total_in} * 8 - static_cast<uint64_t>(z.data_type & kHeldBits);
    // The last boundary is the final block's end; the stream ends at the
    // call after it, which passes over the rest of the byte.
    if (status == Z_STREAM_END) {
      if (record.starts.size() < 2) throw std::runtime_error("no boundary after the final block");
      record.end_bit = record.starts.back();
      record.starts.pop_back();
      result = record;
      break;
    }
    // A refused stream, or no progress: the input is used up.
    if (status != Z_OK) break;
    if (z.data_type & kAtBoundary) record.starts.push_back(bit);
  }
  inflateEnd(&z);
  return result;
}

std::optional<BlockRecord> BlocksByWalk(std::span<const uint8_t> deflate) {
  BlockRecord record;
  const std::optional<FinalBlock> final_block = WalkBlocks(deflate, &record.starts);
  if (!final_block || record.starts.empty() || record.starts.back() != final_block->header_bit) {
    return std::nullopt;
  }
  record.end_bit = final_block->end_bit;
  return record;
}

}  // namespace filter::test
