// One row of more than a GiB in the output form, far beyond the fast path's
// budget: the streaming encoder must hold no more of it than the current and
// previous unfiltered rows, and must reserve them before it writes. The
// negate program runs as a child under address-space limits that two such
// rows fit in and three do not, or that not even two fit in. Its figures are
// printed for the record; nothing here asserts a speed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/libpng_oracle.h"
#include "support/png_builder.h"
#include "support/png_chunks.h"
#include "support/reference_row_filter.h"
#include "support/sanitizer.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

const std::string kProgram = NEGATE_PROGRAM;

// 140,000,000 x 1 pixels of a 1-bit palette with a half-transparent entry:
// 17 KiB of PNG that decode into 140 MB and encode as truecolour with alpha
// 16, one row of 1.12 GB. Four pixels of one entry alternate with four of
// the other, so the output row repeats every kPatternWidth pixels.
constexpr uint32_t kHugeWidth = 140'000'000;
constexpr uint32_t kPatternWidth = 64;
constexpr std::size_t kFormBytesPerPixel = 8;

Bytes StripedRow(uint32_t width) {
  Bytes row = {0};
  row.insert(row.end(), width / 8, 0x0F);
  PngBuilder png;
  png.Ihdr(width, 1, 1, 3).Add("PLTE", Bytes{200, 100, 50, 10, 20, 30}).Add("tRNS", Bytes{128});
  return png.Idat(Zlib(row, 9)).Iend().bytes();
}

constexpr bool k32BitAddresses = sizeof(void*) == 4;

void ExpectOutOfMemory(const SpawnResult& run) {
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "fatal error: out of memory");
}

SpawnResult RunNegate(const std::string& name, uint32_t width,
                      std::optional<uint64_t> address_space_limit) {
  SpawnOptions options;
  options.input = StripedRow(width);
  options.address_space_limit = address_space_limit;
  const SpawnResult result = Spawn(kProgram, options);
  std::printf("[ figures  ] %s: peak RSS %.1f MiB, exit %d, signal %d\n", name.c_str(),
              static_cast<double>(result.peak_rss_kib) / 1024.0, result.exit_status, result.signal);
  return result;
}

// The bytes of the one row, unfiltered: the inflated stream is a filter type
// byte and the filtered row, which is undone here against the zero row above
// it, a byte at a time, without holding it.
struct UnfilteredRow {
  bool ok = false;
  uint64_t size = 0;
  uint64_t differing = 0;  // bytes unlike the pattern repeated
};

UnfilteredRow CompareUnfiltered(const std::vector<uint8_t>& zlib_stream,
                                const std::vector<uint8_t>& pattern) {
  UnfilteredRow row;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return row;
  z.next_in = const_cast<Bytef*>(zlib_stream.data());
  z.avail_in = static_cast<uInt>(zlib_stream.size());
  std::vector<uint8_t> piece(1 << 20);
  int type = -1;
  uint8_t left[kFormBytesPerPixel] = {};  // the last pixel, byte i of the row at i % 8
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = piece.size() - z.avail_out;
    for (std::size_t i = 0; i < produced; ++i) {
      if (type < 0) {
        type = piece[i];
        continue;
      }
      uint8_t& a = left[row.size % kFormBytesPerPixel];
      a = static_cast<uint8_t>(piece[i] + ReferencePredictor(type, a, 0, 0));
      row.differing += a != pattern[static_cast<std::size_t>(row.size % pattern.size())];
      ++row.size;
    }
  }
  inflateEnd(&z);
  row.ok = result == Z_STREAM_END && z.avail_in == 0 && type >= 0 && type <= 4;
  return row;
}

TEST(EncodeHugeRow, StreamsHoldingTwoRows) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  // The output of a short row with the same pattern is the oracle.
  const SpawnResult small = RunNegate("64 x 1 striped palette", kPatternWidth, uint64_t{1} << 30);
  ASSERT_EQ(small.exit_status, 0) << small.err;
  Bytes pattern;
  const LibpngImage expected =
      LibpngForEachRow(small.out, [&](uint32_t, std::span<const uint8_t> bytes) {
        pattern.assign(bytes.begin(), bytes.end());
      });
  ASSERT_TRUE(expected.ok) << expected.error;
  ASSERT_EQ(expected.color_type, 6);
  ASSERT_EQ(expected.bit_depth, 16);
  ASSERT_EQ(pattern.size(), kPatternWidth * kFormBytesPerPixel);

  // Two rows of 1.12 GB and the decoded image fit in 3 GiB; a third row
  // would not.
  const SpawnResult huge =
      RunNegate("140,000,000 x 1 striped palette in 3 GiB", kHugeWidth, uint64_t{3} << 30);
  EXPECT_EQ(huge.signal, 0);
  if (k32BitAddresses) {
    // The two rows are one block of 2.24 GB, more than a 32-bit process can
    // have in one piece.
    ExpectOutOfMemory(huge);
    return;
  }
  ASSERT_EQ(huge.exit_status, 0) << huge.err;
  EXPECT_EQ(huge.err, "");
  const PngChunks chunks = ParsePngChunks(huge.out);
  ASSERT_TRUE(chunks.ok);
  ASSERT_GE(chunks.chunks.size(), 3u);
  EXPECT_EQ(chunks.chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.chunks.front().data, IhdrData(kHugeWidth, 1, 16, 6));
  EXPECT_EQ(chunks.chunks.back().type, "IEND");
  const UnfilteredRow row = CompareUnfiltered(chunks.IdatStream(), pattern);
  EXPECT_TRUE(row.ok);
  EXPECT_EQ(row.size, uint64_t{kHugeWidth} * kFormBytesPerPixel);
  EXPECT_EQ(row.differing, 0u);
}

TEST(EncodeHugeRow, OutOfMemoryForTwoRowsWritesNothing) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  // The decoded image fits in 1 GiB, the rows do not.
  const SpawnResult run =
      RunNegate("140,000,000 x 1 striped palette in 1 GiB", kHugeWidth, uint64_t{1} << 30);
  EXPECT_EQ(run.signal, 0);
  ExpectOutOfMemory(run);
}

// On a 32-bit machine, rows of 2.4 GB, two of which are more than the
// address space counts: the size of the two is never cut to a small block
// that the rows would overrun.
TEST(EncodeHugeRow, TwoRowsPastTheAddressSpaceAreOutOfMemory) {
  if (!k32BitAddresses) GTEST_SKIP() << "64-bit sizes count two such rows";
  const SpawnResult run = RunNegate("300,000,000 x 1 striped palette", 300'000'000, std::nullopt);
  EXPECT_EQ(run.signal, 0);
  ExpectOutOfMemory(run);
}

}  // namespace
}  // namespace filter::test
