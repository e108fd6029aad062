// Every PngSuite image decoded by us, encoded again, and compared by libpng
// with the original.
#include <gtest/gtest.h>

#include <filesystem>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "support/libpng_oracle.h"
#include "support/memory_stream.h"
#include "support/pngsuite_files.h"

namespace filter {
namespace {

namespace fs = std::filesystem;

// Straight colours are written as they stand; premultiplied read-outs of
// translucent pixels lose precision on the way, so only their alpha counts.
bool WritesStraightSamples(const DecodedImage& image) {
  // True for the two alternatives that hold straight samples. Any other alternative makes the
  // caller compare colours only where a pixel is opaque.
  return std::holds_alternative<StraightRGBA8Image>(image) ||
         std::holds_alternative<StraightRGBA16Image>(image);
}

TEST(EncodePngSuite, ReEncodedImagesMatchTheOriginals) {
  int files = 0;
  for (const fs::path& path : test::PngSuiteFiles(false)) {
    SCOPED_TRACE(path.filename().string());
    ++files;
    const std::vector<uint8_t> original = test::ReadFile(path);
    test::MemorySource source(original);
    const Expected<DecodedImage> decoded = DecodePng(source);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().Text();

    test::MemorySink sink;
    // The visitor hands EncodePng the concrete image type held in the variant, so the encoder
    // picks the output form from what the decoder produced, not from the original file's header.
    const Status status =
        std::visit([&](const auto& image) { return EncodePng(sink, image); }, *decoded);
    ASSERT_TRUE(status.ok()) << status.error().Text();

    // The encoder may choose another colour type or bit depth than the original had, so both files
    // are read as 16-bit RGBA, which puts their samples on one scale.
    const test::LibpngImage expected = test::LibpngReadRGBA16(original);
    const test::LibpngImage ours = test::LibpngReadRGBA16(sink.bytes());
    ASSERT_TRUE(expected.ok) << expected.error;
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_EQ(ours.width, expected.width);
    ASSERT_EQ(ours.height, expected.height);
    EXPECT_EQ(ours.interlace, 0);
    const bool straight = WritesStraightSamples(*decoded);
    int mismatches = 0;
    for (uint32_t y = 0; y < expected.height; ++y) {
      // The limit is tested per pixel, so a bad image reports at least five mismatches if it has
      // them and at most eight: four so far plus four channels of one more pixel. The remaining
      // rows then end at once.
      for (uint32_t x = 0; x < expected.width && mismatches < 5; ++x) {
        // At alpha 65535 premultiplied and straight colours are equal, so colours can be compared
        // there in any form. Otherwise the channel loop starts at 3 and checks alpha alone.
        const bool colour_counts = straight || expected.Sample(x, y, 3) == 65535;
        for (int c = colour_counts ? 0 : 3; c < 4; ++c) {
          if (ours.Sample(x, y, c) != expected.Sample(x, y, c)) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": "
                          << ours.Sample(x, y, c) << " != " << expected.Sample(x, y, c);
            ++mismatches;
          }
        }
      }
    }
  }
  // Without this, a missing or nearly empty image directory would let the loop pass having
  // compared almost nothing.
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace filter
