// The limits a parent sets on a run, met for real: an address space that
// runs out anywhere from the first allocation on, and a file-size limit on
// standard output. Each ends the run with its diagnostic or report and exit
// status 2, never by a signal or a runtime's own last words.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "filter/encode/encode_rows.h"
#include "filter/png/chunk_types.h"
#include "support/file_contents.h"
#include "support/libpng_writer.h"
#include "support/png_builder.h"
#include "support/sanitizer.h"
#include "support/spawn.h"

namespace filter::test {
namespace {

const std::string kNegate = NEGATE_PROGRAM;
const std::string kOutOfMemory = "fatal error: out of memory\n";
// What the dynamic loader exits with when it cannot map the program.
constexpr int kLoaderFailed = 127;

std::string WhyNoSmallAddressSpace() {
  if (kAddressSanitizer) return "the sanitizer's shadow memory rules out an address-space limit";
  if (Emulated()) return "the emulator's own memory shares the limit";
  return "";
}

SpawnResult RunWithin(uint64_t limit, const Bytes& input) {
  return Spawn(kNegate, {.input = input, .address_space_limit = limit});
}

// The smallest address space, to a page, in which the program gets past the
// dynamic loader and runs code of its own.
uint64_t SmallestStartingLimit(const Bytes& input) {
  uint64_t fails = 1 << 20, starts = uint64_t{256} << 20;
  while (starts - fails > 4096) {
    const uint64_t middle = (fails + starts) / 2 / 4096 * 4096;
    (RunWithin(middle, input).exit_status == kLoaderFailed ? fails : starts) = middle;
  }
  return starts;
}

// From the first limit at which the program starts to the first at which it
// succeeds, a page at a time: every run ends with the out-of-memory
// diagnostic, including those where memory is too short for the runtime to
// allocate the exception that would otherwise carry it.
TEST(Limits, EveryAddressSpaceTooSmallForTheRunGivesTheOutOfMemoryDiagnostic) {
  if (const std::string why = WhyNoSmallAddressSpace(); !why.empty()) GTEST_SKIP() << why;
  const Bytes input =
      LibpngWrite({.width = 64, .height = 64, .samples = std::vector<uint16_t>(4096, 7)});
  const uint64_t start = SmallestStartingLimit(input);
  int steps = 0;
  for (uint64_t limit = start;; limit += 4096, ++steps) {
    SCOPED_TRACE(limit);
    const SpawnResult r = RunWithin(limit, input);
    ASSERT_EQ(r.signal, 0);
    if (r.exit_status == 0) break;
    ASSERT_EQ(r.exit_status, 2);
    ASSERT_EQ(r.err, kOutOfMemory);
    ASSERT_TRUE(r.out.empty());
    ASSERT_LT(steps, 4096) << "no limit up to 16 MiB above the start lets the run succeed";
  }
  std::printf("[ figures  ] the program starts at %llu KiB and succeeds %d pages later\n",
              static_cast<unsigned long long>(start / 1024), steps);
  EXPECT_GT(steps, 0);
}

// The decoder's zero row comes from calloc, whose failure is thrown as
// std::bad_alloc: the first exception of the run, whose unwinder sets itself
// up with a call the sandbox must let through. An RGBA 16 row of 400
// million pixels is 3.2 GB: the image fits in 4 GiB of address space, its
// zero row then does not.
TEST(Limits, OutOfMemoryOutsideOperatorNewGivesTheSameDiagnostic) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory rules out an address-space limit";
  PngBuilder png;
  png.Ihdr(400'000'000, 1, 16, 6).Idat(Zlib(Bytes(4096, 0))).Iend();
  const SpawnResult r = RunWithin(uint64_t{4} << 30, png.bytes());
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, kOutOfMemory);
  EXPECT_TRUE(r.out.empty());
}

// An opaque 1-bit palette image of side x side pixels of noise, which the
// encoder writes as 16-bit truecolour (6 bytes a pixel in its rows) that
// hardly compresses, so that its first IDAT chunk comes early.
Bytes NoisyPaletteImage(uint32_t side) {
  Bytes rows;
  uint32_t state = 12345;
  for (uint32_t y = 0; y < side; ++y) {
    rows.push_back(0);
    for (uint32_t x = 0; x < side; x += 8) {
      state = state * 1103515245u + 12345u;
      rows.push_back(static_cast<uint8_t>(state >> 24));
    }
  }
  return PngBuilder()
      .Ihdr(side, side, 1, 3)
      .Add("PLTE", Bytes{200, 100, 50, 10, 20, 30})
      .Idat(Zlib(rows, 1))
      .Iend()
      .bytes();
}

// With SIGXFSZ at its default, as a shell's ulimit -f leaves it, the write
// past the limit would kill the process unreported; it must fail and be
// reported instead, whichever way the encoder compresses its rows.
TEST(Limits, AWritePastTheFileSizeLimitIsReportedOnBothCompressionPaths) {
  constexpr uint32_t kStreamedSide = 6800;
  static_assert(uint64_t{kStreamedSide} * (1 + kStreamedSide * 6) > kWholeStreamBudget);
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"rows compressed whole", NoisyPaletteImage(64)},
      {"rows compressed one by one", NoisyPaletteImage(kStreamedSide)},
  };
  constexpr uint64_t kLimit = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int file = memfd_create("output", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    const SpawnResult r = Spawn(
        kNegate, {.out = Endpoint::Descriptor(file), .input = c.input, .file_size_limit = kLimit});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_TRUE(r.err.starts_with("panic: write /dev/stdout: file too large\n")) << r.err;
    const Bytes kept = ContentsOf(file);
    EXPECT_EQ(kept.size(), kLimit);
    EXPECT_TRUE(std::equal(std::begin(kPngSignature), std::end(kPngSignature), kept.begin()));
    close(file);
  }
}

}  // namespace
}  // namespace filter::test
