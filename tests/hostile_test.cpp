// Inputs that claim, or hold, far more than is reasonable. Each runs the
// negate program as a child under an address-space limit; it must end by
// itself, promptly, with exit status 2 and a report, or succeed where the
// input is valid, and never by a signal. The figures of each run (wall
// time, peak resident memory) are printed for the record; nothing here
// asserts a speed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/deflate_builder.h"
#include "support/libpng_oracle.h"
#include "support/png_builder.h"
#include "support/sanitizer.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

// A few GiB: more than any of the valid inputs below needs, far less than
// the images they claim.
constexpr uint64_t kAddressSpaceLimit = uint64_t{4} << 30;

const std::string kProgram = NEGATE_PROGRAM;

struct Run {
  SpawnResult result;
  double seconds;
};

// The sanitizer runtime reserves terabytes of address space for itself, so
// an address-space limit cannot be applied to a sanitized child.
SpawnOptions LimitedOptions(uint64_t limit = kAddressSpaceLimit) {
  SpawnOptions options;
  if (!kAddressSanitizer) options.address_space_limit = limit;
  return options;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

Run RunNegate(const std::string& name, SpawnOptions options) {
  const auto start = std::chrono::steady_clock::now();
  Run run{Spawn(kProgram, options), 0};
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ figures  ] %s: %.3f s, peak RSS %.1f MiB, exit %d, signal %d: %s\n", name.c_str(),
              run.seconds, static_cast<double>(run.result.peak_rss_kib) / 1024.0,
              run.result.exit_status, run.result.signal, FirstLine(run.result.err).c_str());
  return run;
}

Run RunNegate(const std::string& name, const Bytes& input, uint64_t limit = kAddressSpaceLimit) {
  SpawnOptions options = LimitedOptions(limit);
  options.input = input;
  return RunNegate(name, std::move(options));
}

// Ended by itself with status 2, nothing on standard output, and a report
// whose first line is one of `reports`.
void ExpectFailure(const Run& run, const std::vector<std::string>& reports) {
  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.signal, 0);
  EXPECT_EQ(run.result.exit_status, 2);
  EXPECT_TRUE(run.result.out.empty());
  const std::string first = FirstLine(run.result.err);
  EXPECT_NE(std::find(reports.begin(), reports.end(), first), reports.end()) << run.result.err;
}

const std::string kNotEnough = "panic: png: invalid format: not enough pixel data";
const std::string kOutOfMemory = "fatal error: out of memory";

Bytes Zeros(std::size_t n) {
  return Bytes(n, 0);
}

// IHDR claims at the limits, with little image data or a cut-off one. The
// decoder makes the whole image before it reads a row, so each either fails
// to get the memory or finds the data short.
struct Claim {
  const char* name;
  uint32_t width, height;
  uint8_t bit_depth, color_type, interlace;
};

constexpr Claim kClaims[] = {
    {"2147483647 x 1, RGBA 16", 2147483647, 1, 16, 6, 0},
    {"2147483647 x 1, RGBA 16, interlaced", 2147483647, 1, 16, 6, 1},
    {"1073741823 x 1073741823, grey 1", 1073741823, 1073741823, 1, 0, 0},
    {"1073741823 x 1073741823, RGBA 16, interlaced", 1073741823, 1073741823, 16, 6, 1},
    {"1 x 2147483647, grey 8", 1, 2147483647, 8, 0, 0},
    {"1 x 2147483647, RGBA 16", 1, 2147483647, 16, 6, 0},
    {"1 x 2147483647, palette 1, interlaced", 1, 2147483647, 1, 3, 1},
};

Bytes ClaimWithData(const Claim& claim, const Bytes& idat, bool cut_off) {
  PngBuilder png;
  png.Ihdr(claim.width, claim.height, claim.bit_depth, claim.color_type, claim.interlace);
  if (claim.color_type == 3) png.Add("PLTE", Bytes{10, 20, 30, 40, 50, 60});
  if (cut_off) {
    png.AddHeader("IDAT", 2147483647).AddRaw(idat);
    return png.bytes();
  }
  return png.Idat(idat).Iend().bytes();
}

TEST(HostileSizes, ClaimsAtTheLimitsEndWithStatus2) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  const Bytes few_rows = Zlib(Zeros(4096));
  for (const Claim& claim : kClaims) {
    SCOPED_TRACE(claim.name);
    ExpectFailure(
        RunNegate(std::string(claim.name) + ", few rows", ClaimWithData(claim, few_rows, false)),
        {kNotEnough, kOutOfMemory});
    ExpectFailure(
        RunNegate(std::string(claim.name) + ", cut off", ClaimWithData(claim, few_rows, true)),
        {kNotEnough, kOutOfMemory});
  }
}

TEST(HostileSizes, ImageLargerThanMemoryIsOutOfMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  // 32768 x 32768 at 8 bytes a pixel is 8 GiB, twice the limit. Only the
  // start of its data is given: the program must stop at the allocation.
  PngBuilder png;
  png.Ihdr(32768, 32768, 16, 6).Idat(Zlib(Zeros(1 << 20))).Iend();
  ExpectFailure(RunNegate("32768 x 32768, RGBA 16 (8 GiB)", png.bytes()), {kOutOfMemory});
}

// A zlib stream of 1 + 258 * matches zero bytes, built directly (compressing
// a GiB would take seconds): one fixed-Huffman block of a literal 0 and then
// matches of length 258 at distance 1, 13 bits for every 258 bytes.
Bytes ZeroBomb(std::size_t matches) {
  const Bytes deflate =
      FixedBlock([&](BitWriter& bits, const HuffmanCode& literals, const HuffmanCode& distances) {
        literals.Put(bits, 0);
        for (std::size_t i = 0; i < matches; ++i)
          PutMatch(bits, literals, distances, 258, 1);
      });
  // Adler-32 of n zeros: the low sum stays 1, the high sum is n mod 65521.
  const uint32_t adler = static_cast<uint32_t>((1 + 258 * matches) % 65521) << 16 | 1;
  return Concat({kZlibHeader, deflate, Big32(adler)});
}

// A 64 x 64 grey image (64 rows of 65 bytes) whose data is `stream`.
Bytes Bomb(const Bytes& stream) {
  PngBuilder png;
  png.Ihdr(64, 64, 8, 0).Idat(stream).Iend();
  return png.bytes();
}

TEST(HostileSizes, DecompressionBombStopsAtTheFirstExtraByte) {
  // A few KiB that inflate to 4 MiB, a thousand times what the image needs.
  ExpectFailure(RunNegate("bomb of 4 MiB in 4 KiB", Bomb(Zlib(Zeros(4 << 20), 9))),
                {"panic: png: invalid format: too much pixel data"});

  // 1 GiB in 6.5 MiB: standard input is a file here, so its offset tells how
  // much the program read before it gave up, and so how little it inflated.
  const Bytes big = Bomb(ZeroBomb((std::size_t{1} << 30) / 258));
  char path[] = "/tmp/hostile-bomb-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  SpawnOptions options = LimitedOptions();
  options.in = Endpoint::Descriptor(fd);
  ExpectFailure(RunNegate("bomb of 1 GiB in 6.5 MiB", std::move(options)),
                {"panic: png: invalid format: too much pixel data"});
  const off_t read_by_child = lseek(fd, 0, SEEK_CUR);
  std::printf("[ figures  ] bomb of 1 GiB: read %lld of %zu input bytes\n",
              static_cast<long long>(read_by_child), big.size());
  EXPECT_LT(read_by_child, 64 * 1024);
  close(fd);
}

// A 316 x 316 grey image, each pixel a function of its place, as rows with
// filter type None.
constexpr uint32_t kSide = 316;

Bytes PatternRows() {
  Bytes raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < kSide; ++x)
      raw.push_back(static_cast<uint8_t>(x * 7 + y * 13));
  }
  return raw;
}

// The negated pattern, as greyscale 8: every grey v becomes 255 - v.
void ExpectNegatedPattern(const Run& run) {
  EXPECT_EQ(run.result.signal, 0);
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const LibpngImage out = LibpngReadRaw(run.result.out);
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.width, kSide);
  ASSERT_EQ(out.height, kSide);
  ASSERT_EQ(out.color_type, 0);
  ASSERT_EQ(out.bit_depth, 8);
  int wrong = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      wrong += out.Sample(x, y, 0) != static_cast<uint8_t>(255 - uint8_t(x * 7 + y * 13));
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(HostileSizes, HundredThousandOneByteIdatChunks) {
  // Stored blocks keep the zlib stream as long as the rows: 100,188 bytes,
  // each in an IDAT chunk of its own.
  const Bytes stream = Zlib(PatternRows(), 0);
  ASSERT_GE(stream.size(), 100000u);
  PngBuilder png;
  png.Ihdr(kSide, kSide, 8, 0);
  for (uint8_t byte : stream)
    png.Idat(Bytes{byte});
  png.Iend();
  ExpectNegatedPattern(RunNegate("100,188 one-byte IDAT chunks", png.bytes()));
}

TEST(HostileSizes, HundredThousandSkippedChunks) {
  // A third before IHDR, a third before the image data, a third after it.
  constexpr int kEach = 33334;
  const Bytes text = {'k', 0, 'v'};
  PngBuilder png;
  for (int i = 0; i < kEach; ++i)
    png.Add("tEXt", text);
  png.Ihdr(kSide, kSide, 8, 0);
  for (int i = 0; i < kEach; ++i)
    png.Add("prVt", text);
  png.Idat(Zlib(PatternRows()));
  for (int i = 0; i < kEach; ++i)
    png.Add("zzZz");
  png.Iend();
  ExpectNegatedPattern(RunNegate("100,002 skipped chunks", png.bytes()));
}

// Whether row is pattern repeated exactly `times` times.
bool RepeatsAcross(std::span<const uint8_t> row, const Bytes& pattern, uint32_t times) {
  if (row.size() != pattern.size() * times) return false;
  for (std::size_t at = 0; at < row.size(); at += pattern.size()) {
    if (!std::equal(pattern.begin(), pattern.end(), row.begin() + at)) return false;
  }
  return true;
}

// An 8192 x 8192 grey image decodes into 64 MiB; its encoding reserves
// another 64 MiB for the filtered rows and as much for their compressed
// form. Under 128 MiB of address space the decoding fits and the encoder's
// reservation does not, which must leave standard output empty.
TEST(HostileSizes, EncoderOutOfMemoryWritesNothing) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  // The emulator's own 128 MiB code buffer comes out of the same limit, which
  // leaves no room between what decoding needs and what encoding needs.
  if (Emulated()) GTEST_SKIP() << "the emulator needs more address space than the test allows";
  constexpr uint32_t kLargeSide = 8192;
  Bytes rows;
  for (uint32_t y = 0; y < kLargeSide; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), kLargeSide, 0x40);
  }
  const Bytes png = SimplePng(kLargeSide, kLargeSide, 8, 0, rows);
  ExpectFailure(RunNegate("8192 x 8192 grey 8 in 128 MiB", png, uint64_t{128} << 20),
                {kOutOfMemory});
}

// 16384 x 16384 pixels of a 1-bit palette: tens of KiB of PNG that decode
// into 256 MiB and encode as 16-bit truecolour, with alpha when the palette
// has a half-transparent entry (2 GiB of filtered rows) and without when it
// has none (1.5 GiB). Both must pass in 2 GiB of address space, which only
// the path in pieces allows. Every row repeats the 64 pixels of a small
// image with the same palette and rows, whose output is the oracle.
constexpr uint64_t kTwoGiB = uint64_t{2} << 30;

Bytes StripedPalette(uint32_t side, bool half_transparent) {
  Bytes rows;
  for (uint32_t y = 0; y < side; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), side / 8, 0x0F);  // four pixels of entry 0, four of entry 1
  }
  PngBuilder png;
  png.Ihdr(side, side, 1, 3).Add("PLTE", Bytes{200, 100, 50, 10, 20, 30});
  if (half_transparent) png.Add("tRNS", Bytes{128});
  return png.Idat(Zlib(rows, 9)).Iend().bytes();
}

void ExpectHugePaletteImageStreams(bool half_transparent) {
  constexpr uint32_t kHuge = 16384, kSmall = 64;
  const auto small = RunNegate("64 x 64 striped palette", StripedPalette(kSmall, half_transparent));
  ASSERT_EQ(small.result.exit_status, 0) << small.result.err;
  const LibpngImage expected = LibpngReadRaw(small.result.out);
  ASSERT_TRUE(expected.ok) << expected.error;
  EXPECT_EQ(expected.color_type, half_transparent ? 6 : 2);
  EXPECT_EQ(expected.bit_depth, 16);

  const auto huge = RunNegate(std::string("16384 x 16384 striped palette, ") +
                                  (half_transparent ? "half-transparent" : "opaque") + ", in 2 GiB",
                              StripedPalette(kHuge, half_transparent), kTwoGiB);
  EXPECT_EQ(huge.result.signal, 0);
  ASSERT_EQ(huge.result.exit_status, 0) << huge.result.err;
  EXPECT_EQ(huge.result.err, "");
  Bytes pattern;
  LibpngForEachRow(small.result.out, [&](uint32_t y, std::span<const uint8_t> row) {
    if (y == 0) pattern.assign(row.begin(), row.end());
  });
  ASSERT_EQ(pattern.size(), std::size_t{kSmall} * expected.channels * 2);
  uint32_t wrong_rows = 0;
  const LibpngImage read =
      LibpngForEachRow(huge.result.out, [&](uint32_t, std::span<const uint8_t> row) {
        wrong_rows += !RepeatsAcross(row, pattern, kHuge / kSmall);
      });
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.width, kHuge);
  EXPECT_EQ(read.height, kHuge);
  EXPECT_EQ(read.color_type, expected.color_type);
  EXPECT_EQ(read.bit_depth, 16);
  EXPECT_EQ(wrong_rows, 0u);
}

// Where size_t has 32 bits, the largest square RGBA8 image of a power of two
// whose decoded form fits in the address space with room to spare, 8192 x
// 8192 (256 MiB of samples), is written whole: 32-bit sizes hold every
// image whose decoded form fits. Its rows repeat those of a 64 x 64 image,
// whose output is the oracle.
Bytes TiledRgba8(uint32_t side) {
  Bytes rows;
  rows.reserve(std::size_t{side} * (1 + std::size_t{side} * 4));
  for (uint32_t y = 0; y < side; ++y) {
    rows.push_back(0);
    for (uint32_t x = 0; x < side; ++x) {
      const auto u = static_cast<uint8_t>(4 * (x % 64)), v = static_cast<uint8_t>(4 * (y % 64));
      rows.insert(rows.end(),
                  {u, v, static_cast<uint8_t>(255 - u), static_cast<uint8_t>(128 + (x + y) % 64)});
    }
  }
  return PngBuilder().Ihdr(side, side, 8, 6).Idat(Zlib(rows, 1)).Iend().bytes();
}

TEST(HostileSizes, HugeRgba8ImageWhoseDecodedFormFitsIsWrittenAt32Bits) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "for 32-bit machines; the larger images above show 64";
  constexpr uint32_t kHuge = 8192, kSmall = 64;
  const auto small = RunNegate("64 x 64 tiled RGBA 8", TiledRgba8(kSmall));
  ASSERT_EQ(small.result.exit_status, 0) << small.result.err;
  std::vector<Bytes> tile;
  const LibpngImage expected = LibpngForEachRow(
      small.result.out,
      [&](uint32_t, std::span<const uint8_t> row) { tile.emplace_back(row.begin(), row.end()); });
  ASSERT_TRUE(expected.ok) << expected.error;
  ASSERT_EQ(tile.size(), kSmall);

  // No limit but the address space's own.
  SpawnOptions options;
  options.input = TiledRgba8(kHuge);
  const auto huge = RunNegate("8192 x 8192 tiled RGBA 8", std::move(options));
  EXPECT_EQ(huge.result.signal, 0);
  ASSERT_EQ(huge.result.exit_status, 0) << huge.result.err;
  EXPECT_EQ(huge.result.err, "");
  uint32_t wrong_rows = 0;
  const LibpngImage read =
      LibpngForEachRow(huge.result.out, [&](uint32_t y, std::span<const uint8_t> row) {
        const Bytes& pattern = tile[y % kSmall];
        wrong_rows += !RepeatsAcross(row, pattern, kHuge / kSmall);
      });
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.width, kHuge);
  EXPECT_EQ(read.height, kHuge);
  EXPECT_EQ(read.color_type, expected.color_type);
  EXPECT_EQ(read.bit_depth, expected.bit_depth);
  EXPECT_EQ(wrong_rows, 0u);
}

// Two tests rather than one table, so that they can run side by side.
TEST(HostileSizes, HugeHalfTransparentPaletteImageStreamsWithinTwoGiB) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  ExpectHugePaletteImageStreams(true);
}

TEST(HostileSizes, HugeOpaquePaletteImageStreamsWithinTwoGiB) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs an address-space limit";
  ExpectHugePaletteImageStreams(false);
}

}  // namespace
}  // namespace filter::test
