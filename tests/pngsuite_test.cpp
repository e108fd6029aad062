// Every PngSuite image, decoded by us and by libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "filter/decode/decode_png.h"
#include "filter/png/chunk_types.h"
#include "support/error_printer.h"
#include "support/libpng_oracle.h"
#include "support/memory_stream.h"
#include "support/png_chunks.h"
#include "support/pngsuite_files.h"
#include "support/straight_rgba16.h"

namespace filter {
namespace {

namespace fs = std::filesystem;

// Needed for tRNS, which gives an image transparency that its header's colour type does not show.
bool HasChunk(const std::vector<uint8_t>& png, const char* type) {
  const std::vector<std::string> types = test::ParsePngChunks(png).Types();
  return std::find(types.begin(), types.end(), type) != types.end();
}

class PngSuiteValid : public ::testing::TestWithParam<fs::path> {};

// libpng's reading comes first: its colour type and depth, with the presence of tRNS, choose the
// kind of image expected from DecodePng. FirstDifference returns a text instead of a bool, so a
// failure prints what differs.
TEST_P(PngSuiteValid, AgreesWithLibpng) {
  const std::vector<uint8_t> png = test::ReadFile(GetParam());
  const test::LibpngImage oracle = test::LibpngReadRGBA16(png);
  ASSERT_TRUE(oracle.ok) << oracle.error;
  test::MemorySource source(png);
  Expected<DecodedImage> decoded = DecodePng(source);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().Text();
  EXPECT_EQ(decoded->index(),
            test::ExpectedKind(oracle.color_type, oracle.bit_depth, HasChunk(png, "tRNS")));
  EXPECT_EQ(test::FirstDifference(*decoded, oracle), "");
  EXPECT_EQ(source.offset(), png.size()) << "reads up to the end of IEND";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the stem is used without its directory and extension.
std::string TestName(const ::testing::TestParamInfo<fs::path>& info) {
  return info.param.stem().string();
}

INSTANTIATE_TEST_SUITE_P(Suite, PngSuiteValid, ::testing::ValuesIn(test::PngSuiteFiles(false)),
                         TestName);

// The corrupt files, with the errors that their defects give.
TEST(PngSuiteCorrupt, EachFailsWithItsError) {
  using enum ErrorKind;
  // For kBitDepthColorType the braces hold the bit depth and then the colour type, as in {99, 2}
  // for xd9n2c08; checksum errors name the chunk that failed.
  const std::map<std::string, Error> expected = {
      {"xc1n0g08", Error(kBitDepthColorType, {8, 1})},
      {"xc9n2c08", Error(kBitDepthColorType, {8, 9})},
      {"xcrn0g04", Error(kNotPng)},
      {"xcsn0g01", Error(kInvalidChecksum, {.chunk_type = kIDAT})},
      {"xd0n2c08", Error(kBitDepthColorType, {0, 2})},
      {"xd3n2c08", Error(kBitDepthColorType, {3, 2})},
      {"xd9n2c08", Error(kBitDepthColorType, {99, 2})},
      {"xdtn0g01", Error(kChunkOutOfOrder)},
      {"xhdn0g08", Error(kInvalidChecksum, {.chunk_type = kIHDR})},
      {"xlfn0g04", Error(kNotPng)},
      {"xs1n0g01", Error(kNotPng)},
      {"xs2n0g01", Error(kNotPng)},
      {"xs4n0g01", Error(kNotPng)},
      {"xs7n0g01", Error(kNotPng)},
  };
  const std::vector<fs::path> files = test::PngSuiteFiles(true);
  // Equal counts, together with at() below, which throws on an unknown stem, mean that no expected
  // file can be absent unnoticed.
  ASSERT_EQ(files.size(), expected.size());
  for (const fs::path& path : files) {
    const std::vector<uint8_t> png = test::ReadFile(path);
    test::MemorySource source(png);
    Expected<DecodedImage> decoded = DecodePng(source);
    ASSERT_FALSE(decoded.has_value()) << path.stem();
    EXPECT_EQ(decoded.error(), expected.at(path.stem().string())) << path.stem();
  }
}

}  // namespace
}  // namespace filter
