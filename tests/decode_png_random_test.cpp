// Random images of every colour type, bit depth and interlace method, at odd
// sizes and with random row filters, decoded by us and by libpng.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filter/decode/adam7.h"
#include "filter/decode/decode_png.h"
#include "filter/decode/image_format.h"
#include "support/libpng_oracle.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"
#include "support/straight_rgba16.h"

namespace filter {
namespace {

using test::Bytes;
using test::PngBuilder;

// One row of the test matrix; trns asks for a transparency chunk, which holds alpha values for
// indexed images and a colour key otherwise.
struct Format {
  uint8_t color_type, depth;
  bool trns;
};

std::string Name(const Format& f) {
  return "type " + std::to_string(f.color_type) + " depth " + std::to_string(f.depth) +
         (f.trns ? " tRNS" : "");
}

// Random filtered rows for the image or for each pass. The first row starts
// with filter None so that the first pixel's samples are known.
Bytes RandomRows(const ImageHeader& header, std::mt19937& random) {
  Bytes raw;
  const auto add_rows = [&](int64_t width, int64_t height) {
    // An empty pass has no bytes in the stream, not even filter bytes, which happens for small
    // interlaced images.
    if (width == 0 || height == 0) return;
    for (int64_t y = 0; y < height; ++y) {
      // raw is empty only before the very first row, so filter None is forced once per image and
      // not once per pass. Later rows draw any of the types 0 to 4.
      raw.push_back(raw.empty() ? 0 : static_cast<uint8_t>(random() % 5));
      for (uint64_t i = 0; i < header.RowBytes(width); ++i) {
        raw.push_back(static_cast<uint8_t>(random() % 4 == 0 ? 0 : random()));
      }
    }
  };
  if (!header.interlaced) {
    add_rows(header.width, header.height);
  } else {
    // PNG stores the passes one after another, so the order of this table is the order of the
    // stream.
    for (const Adam7Pass& pass : kAdam7Passes) {
      add_rows(pass.Width(header.width), pass.Height(header.height));
    }
  }
  return raw;
}

// A key equal to the first pixel, so that some pixels match it.
Bytes KeyOfFirstPixel(const ImageHeader& header, const Bytes& raw) {
  const int values = header.color_type == kTruecolour ? 3 : 1;
  Bytes key;
  for (int v = 0; v < values; ++v) {
    if (header.bit_depth == 16) {
      key.insert(key.end(), {raw[1 + 2 * v], raw[2 + 2 * v]});
    } else {
      // Below 8 bits there is only a grey sample, held in the top bits of the first byte: at depth
      // 2, 0b11100000 >> 6 gives 3. Index 1 skips the filter byte, and the leading 0 is the key's
      // high byte.
      key.insert(key.end(),
                 {0, static_cast<uint8_t>(
                         header.bit_depth == 8 ? raw[1 + v] : raw[1] >> (8 - header.bit_depth))});
    }
  }
  return key;
}

// Builds 21 formats * 5 sizes * 2 interlace settings = 210 files and compares the storage kind
// with the expected one and the pixels with libpng's.
TEST(DecodeRandom, AgreesWithLibpngOnEveryFormat) {
  const Format formats[] = {
      {0, 1, false},  {0, 2, false}, {0, 4, false},  {0, 8, false}, {0, 16, false}, {0, 1, true},
      {0, 4, true},   {0, 8, true},  {0, 16, true},  {2, 8, false}, {2, 16, false}, {2, 8, true},
      {2, 16, true},  {3, 1, false}, {3, 2, true},   {3, 4, false}, {3, 8, true},   {4, 8, false},
      {4, 16, false}, {6, 8, false}, {6, 16, false},
  };
  // 1x1 leaves six of the seven passes empty. Widths 17 and 33 end rows inside a byte at low
  // depths: 33 one-bit pixels take 5 bytes, with one bit used in the last.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 5}, {17, 9}, {33, 2}, {2, 33}};
  // All images draw from this one generator, so adding or moving a format or size changes the
  // contents of those after it.
  std::mt19937 random(2024);
  for (const Format& format : formats) {
    for (const auto& [width, height] : sizes) {
      for (bool interlaced : {false, true}) {
        const ImageHeader header{width, height, format.depth, format.color_type, interlaced};
        const Bytes raw = RandomRows(header, random);
        PngBuilder png;
        png.Ihdr(width, height, format.depth, format.color_type, interlaced);
        if (format.color_type == kIndexed) {
          // Three bytes for each possible index, 12 at depth 2, so random image data cannot refer
          // past the palette.
          Bytes entries(3u << format.depth);
          for (uint8_t& e : entries)
            e = static_cast<uint8_t>(random());
          png.Add("PLTE", entries);
        }
        if (format.trns && format.color_type == kIndexed) {
          // The length is anywhere from 0 to the number of entries, 0 to 4 at depth 2, so some
          // entries may have no alpha value.
          Bytes alpha(random() % ((1u << format.depth) + 1));
          for (uint8_t& a : alpha)
            a = static_cast<uint8_t>(random());
          png.Add("tRNS", alpha);
        } else if (format.trns) {
          png.Add("tRNS", KeyOfFirstPixel(header, raw));
        }
        const Bytes bytes = png.Idat(test::Zlib(raw)).Iend().bytes();
        const std::string what = Name(format) + " " + std::to_string(width) + "x" +
                                 std::to_string(height) + (interlaced ? " interlaced" : "");
        const test::LibpngImage oracle = test::LibpngReadRGBA16(bytes);
        // Checked first, so that a file libpng refuses is reported as such and not as a difference
        // in pixels.
        ASSERT_TRUE(oracle.ok) << what << ": " << oracle.error;
        test::MemorySource source(bytes);
        Expected<DecodedImage> decoded = DecodePng(source);
        ASSERT_TRUE(decoded.has_value()) << what << ": " << decoded.error().Text();
        EXPECT_EQ(decoded->index(),
                  test::ExpectedKind(format.color_type, format.depth, format.trns))
            << what;
        // An empty string means no difference; otherwise the failure message shows the returned
        // text.
        EXPECT_EQ(test::FirstDifference(*decoded, oracle), "") << what;
      }
    }
  }
}

}  // namespace
}  // namespace filter
