// The block walk against zlib's record of where every block starts and the
// final one ends: on libdeflate's streams at every level, on zlib's own
// with flushes between their parts (stored, empty and fixed blocks among
// them), cut short at every byte, and with bytes after their end.
#include "filter/inflate/block_walk.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/block_record.h"
#include "support/deflate_builder.h"

namespace filter {
namespace {

using test::BlockRecord;
using test::BlocksByWalk;
using test::BlocksByZlib;
using test::Bytes;

// Runs and repeats at every distance among noise whose alphabet changes
// every 20000 bytes, which makes the compressors start new blocks; and plain
// noise, which they keep in stored blocks at low levels.
Bytes Sample(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes raw;
  while (raw.size() < size) {
    const unsigned alphabet = 4u << (raw.size() / 20000 % 4 * 2);
    const unsigned kind = random() % 8;
    if (kind == 0 && raw.size() > 40000) {
      const std::size_t from = raw.size() - 1 - random() % 40000;
      for (std::size_t k = 0; k < 300; ++k)
        raw.push_back(raw[from + k]);
    } else {
      raw.push_back(static_cast<uint8_t>(kind < 4 ? random() % alphabet : random()));
    }
  }
  raw.resize(size);
  return raw;
}

Bytes Noise(std::size_t size) {
  std::mt19937 random(9);
  Bytes raw(size);
  for (uint8_t& byte : raw)
    byte = static_cast<uint8_t>(random());
  return raw;
}

Bytes LibdeflateStream(const Bytes& raw, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) throw std::runtime_error("no compressor");
  Bytes out(libdeflate_deflate_compress_bound(compressor, raw.size()));
  out.resize(
      libdeflate_deflate_compress(compressor, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// zlib's raw deflate of raw in `parts` parts, each but the last ended by
// flush.
Bytes ZlibStreamInParts(const Bytes& raw, int level, int strategy, int flush, std::size_t parts) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  Bytes out(deflateBound(&z, raw.size()) + 64 * parts);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const std::size_t part = raw.size() / parts + 1;
  for (std::size_t at = 0; at < raw.size() || at == 0; at += part) {
    const std::size_t n = std::min(part, raw.size() - at);
    z.next_in = const_cast<Bytef*>(raw.data() + at);
    z.avail_in = static_cast<uInt>(n);
    deflate(&z, at + n == raw.size() ? Z_FINISH : flush);
    if (raw.empty()) break;
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The walk gives zlib's record of a whole stream, and the same with bytes
// after it, which neither reads.
void ExpectZlibsBlocks(const Bytes& deflate) {
  const std::optional<BlockRecord> zlib = BlocksByZlib(deflate);
  ASSERT_TRUE(zlib.has_value());
  EXPECT_EQ(BlocksByWalk(deflate), zlib);
  Bytes followed = deflate;
  followed.insert(followed.end(), {0xFF, 0x00, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  EXPECT_EQ(BlocksByWalk(followed), zlib);
}

TEST(BlockWalk, FindsTheBlocksOfLibdeflateAtEveryLevel) {
  const Bytes inputs[] = {{}, {7}, Sample(300000, 1), Noise(200000)};
  for (const Bytes& raw : inputs) {
    for (int level = 0; level <= 12; ++level) {
      SCOPED_TRACE("size " + std::to_string(raw.size()) + ", level " + std::to_string(level));
      ExpectZlibsBlocks(LibdeflateStream(raw, level));
    }
  }
  // Several blocks, so that the walk passes from one to the next.
  EXPECT_GT(BlocksByZlib(LibdeflateStream(Sample(300000, 1), 6))->starts.size(), 3u);
}

TEST(BlockWalk, FindsTheBlocksOfZlibStreamsWithFlushes) {
  const Bytes raw = Sample(150000, 2);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    for (int level : {0, 1, 6, 9}) {
      for (int flush : {Z_NO_FLUSH, Z_PARTIAL_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_BLOCK}) {
        SCOPED_TRACE("strategy " + std::to_string(strategy) + ", level " + std::to_string(level) +
                     ", flush " + std::to_string(flush));
        ExpectZlibsBlocks(ZlibStreamInParts(raw, level, strategy, flush, 9));
      }
    }
  }
}

// Every cut before the end of the final block leaves a stream that ends
// too soon.
TEST(BlockWalk, RefusesEveryStreamCutShort) {
  const Bytes raw = Sample(3000, 3);
  for (const Bytes& deflate :
       {ZlibStreamInParts(raw, 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH, 5),
        ZlibStreamInParts(raw, 0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH, 1),
        ZlibStreamInParts(raw, 6, Z_FIXED, Z_PARTIAL_FLUSH, 4), LibdeflateStream(raw, 12)}) {
    for (std::size_t cut = 0; cut < deflate.size(); ++cut) {
      const Bytes prefix(deflate.begin(), deflate.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(BlocksByZlib(prefix), std::nullopt) << "cut at " << cut;
      ASSERT_EQ(BlocksByWalk(prefix), std::nullopt) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace filter
