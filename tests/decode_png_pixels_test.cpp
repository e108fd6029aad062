// What the decoder stores for each kind of input, and how it reads it out.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "support/error_printer.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"

namespace filter {
namespace {

using test::Bytes;
using test::PngBuilder;
using test::Zlib;

// A failed decode throws with the error's text, which GoogleTest reports as a failure of the
// calling test. ASSERT macros are no option here because they need a function that returns void.
DecodedImage Decode(const Bytes& png) {
  test::MemorySource source(png);
  Expected<DecodedImage> image = DecodePng(source);
  if (!image) throw std::runtime_error(image.error().Text());
  return std::move(*image);
}

// Reads the pixels row by row, left to right, as 16-bit premultiplied colours. That common form
// lets images of different stored kinds be compared; the Max edges of the bounds are exclusive.
std::vector<Premul> ReadOut(const DecodedImage& decoded) {
  return std::visit(
      [](const auto& image) {
        std::vector<Premul> out;
        const Rect r = image.Bounds();
        for (int64_t y = r.MinY; y < r.MaxY; ++y) {
          for (int64_t x = r.MinX; x < r.MaxX; ++x)
            out.push_back(image.At(x, y).Premul16());
        }
        return out;
      },
      decoded);
}

ColorModel ModelOf(const DecodedImage& decoded) {
  return std::visit([](const auto& image) { return image.ColorModel(); }, decoded);
}

// A one-row image, with the form it must be stored in and the colours it must read out as.
struct KindCase {
  std::string name;
  uint8_t depth, color_type;
  uint32_t width;
  Bytes row;  // one row without its filter byte
  // Without a value no tRNS chunk is written. With one, the greyscale and truecolour cases expect
  // a straight-alpha kind in place of the opaque one.
  std::optional<Bytes> trns;
  // The numbers follow the order of the variant's alternatives, so reordering those means
  // renumbering the table.
  std::size_t kind;  // index in DecodedImage
  ColorModel::Kind model;
  std::vector<Premul> pixels;
};

constexpr uint32_t kOpaque = 65535;
Premul Grey(uint32_t v) {
  return {v, v, v, kOpaque};
}
// Premultiplied colours lose their channels at alpha 0, so this is what a keyed pixel reads out
// as, whatever its stored colour.
const Premul kClear = {0, 0, 0, 0};

// Samples below 8 bits are packed from the high bits down and scaled to 255, then multiplied by
// 257 for the read-out. At depth 2 the sample 1 becomes 85, and at depth 4 the 3 of 0x3C becomes
// 51. Unused low bits of the last byte are padding. With alpha, 100 at alpha 128 reads as 257 *
// 100 * 128 / 255 = 12900, rounded down.
std::vector<KindCase> KindCases() {
  using K = ColorModel::Kind;
  // The key cases differ by depth. At depth 8 the low byte of the key counts, so 0x0100 matches
  // the sample 0. At depth 2 the key 4 is not cut down to two bits: it matches nothing, and the
  // sample 0 stays opaque. At depth 16 both bytes count, so 0x0034 differs from 0x1234.
  return {
      {"Grey1",
       1,
       0,
       8,
       {0b10110000},
       {},
       0,
       K::Gray8,
       {Grey(65535), Grey(0), Grey(65535), Grey(65535), Grey(0), Grey(0), Grey(0), Grey(0)}},
      {"Grey2",
       2,
       0,
       4,
       {0b00011011},
       {},
       0,
       K::Gray8,
       {Grey(0), Grey(85 * 257), Grey(170 * 257), Grey(65535)}},
      {"Grey4",
       4,
       0,
       3,
       {0x3C, 0xF0},
       {},
       0,
       K::Gray8,
       {Grey(51 * 257), Grey(204 * 257), Grey(65535)}},
      {"Grey8", 8, 0, 2, {7, 200}, {}, 0, K::Gray8, {Grey(7 * 257), Grey(200 * 257)}},
      {"Grey16",
       16,
       0,
       2,
       {0x12, 0x34, 0xFF, 0xFE},
       {},
       1,
       K::Gray16,
       {Grey(0x1234), Grey(0xFFFE)}},
      {"Grey8KeyComparesLowByte",
       8,
       0,
       2,
       {0, 1},
       Bytes{0x01, 0x00},
       4,
       K::StraightRGBA8,
       {kClear, Grey(257)}},
      {"Grey2Key3",
       2,
       0,
       2,
       {0b11100000},
       Bytes{0, 3},
       4,
       K::StraightRGBA8,
       {kClear, Grey(170 * 257)}},
      {"Grey2Key4MatchesNothing",
       2,
       0,
       2,
       {0b11000000},
       Bytes{0, 4},
       4,
       K::StraightRGBA8,
       {Grey(65535), Grey(0)}},
      {"Grey16KeyComparesAllBits",
       16,
       0,
       2,
       {0x12, 0x34, 0x00, 0x34},
       Bytes{0x12, 0x34},
       5,
       K::StraightRGBA16,
       {kClear, Grey(0x34)}},
      {"Truecolour8", 8, 2, 1, {1, 2, 3}, {}, 2, K::RGBA8, {{257, 514, 771, kOpaque}}},
      {"Truecolour8KeyComparesLowBytes",
       8,
       2,
       2,
       {0, 0, 0, 1, 2, 3},
       Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
       4,
       K::StraightRGBA8,
       {kClear, {257, 514, 771, kOpaque}}},
      {"Truecolour8KeyNeedsAllThree",
       8,
       2,
       1,
       {0, 0, 1},
       Bytes(6, 0),
       4,
       K::StraightRGBA8,
       {{0, 0, 257, kOpaque}}},
      {"Truecolour16",
       16,
       2,
       1,
       {1, 2, 3, 4, 5, 6},
       {},
       3,
       K::RGBA16,
       {{0x0102, 0x0304, 0x0506, kOpaque}}},
      {"Truecolour16KeyComparesAllBits",
       16,
       2,
       2,
       {1, 2, 3, 4, 5, 6, 0, 2, 0, 4, 0, 6},
       Bytes{1, 2, 3, 4, 5, 6},
       5,
       K::StraightRGBA16,
       {kClear, {2, 4, 6, kOpaque}}},
      {"GreyAlpha8", 8, 4, 1, {100, 128}, {}, 4, K::StraightRGBA8, {{12900, 12900, 12900, 32896}}},
      {"GreyAlpha16",
       16,
       4,
       1,
       {0xFF, 0xFF, 0x80, 0x00},
       {},
       5,
       K::StraightRGBA16,
       {{32768, 32768, 32768, 32768}}},
      {"TruecolourAlpha8",
       8,
       6,
       1,
       {200, 100, 50, 128},
       {},
       4,
       K::StraightRGBA8,
       {{25800, 12900, 6450, 32896}}},
      {"TruecolourAlpha16",
       16,
       6,
       1,
       {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0},
       {},
       5,
       K::StraightRGBA16,
       {{32768, 0, 0, 32768}}},
  };
}

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DecodeKinds, StoresAndReadsOut) {
  const KindCase& c = GetParam();
  // The leading 0 is the row's filter byte, type None, so the bytes of the case reach the image
  // unfiltered.
  Bytes raw = {0};
  raw.insert(raw.end(), c.row.begin(), c.row.end());
  PngBuilder png;
  png.Ihdr(c.width, 1, c.depth, c.color_type);
  // The chunks are written in the order of the calls, and tRNS has to precede IDAT.
  if (c.trns) png.Add("tRNS", *c.trns);
  const DecodedImage image = Decode(png.Idat(Zlib(raw)).Iend().bytes());
  EXPECT_EQ(image.index(), c.kind);
  EXPECT_EQ(ModelOf(image).kind(), c.model);
  EXPECT_EQ(ReadOut(image), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeKinds, ::testing::ValuesIn(KindCases()),
                         [](const auto& instance) { return instance.param.name; });

TEST(DecodeKinds, KeyedPixelKeepsItsColour) {
  const Bytes png = PngBuilder()
                        .Ihdr(1, 1, 8, 2)
                        .Add("tRNS", Bytes{0, 9, 0, 8, 0, 7})
                        .Idat(Zlib(Bytes{0, 9, 8, 7}))
                        .Iend()
                        .bytes();
  const DecodedImage image = Decode(png);
  // The stored pixel is checked directly, since the premultiplied read-out would show zeros and
  // hide the kept colour.
  EXPECT_EQ(std::get<StraightRGBA8Image>(image).At(0, 0), (StraightRGBA8{9, 8, 7, 0}));
}

// The result refers into the argument, so the decoded image must be held in a variable for as long
// as the reference is used.
const IndexedImage& AsIndexed(const DecodedImage& image) {
  return std::get<IndexedImage>(image);
}

// The row holds the indices 0, 5 and 1 after its filter byte, while PLTE has two entries. The
// largest index sets the length, 5 + 1 = 6, and the slots that PLTE left unset read as opaque
// black.
TEST(DecodePalette, IndexBeyondPlteGrowsThePaletteWithOpaqueBlack) {
  const Bytes png = PngBuilder()
                        .Ihdr(3, 1, 8, 3)
                        .Add("PLTE", Bytes{10, 20, 30, 40, 50, 60})
                        .Idat(Zlib(Bytes{0, 0, 5, 1}))
                        .Iend()
                        .bytes();
  const DecodedImage decoded = Decode(png);
  const IndexedImage& image = AsIndexed(decoded);
  EXPECT_EQ(image.Palette().length, 6u);
  EXPECT_EQ(image.At(0, 0), (StraightRGBA8{10, 20, 30, 255}));
  EXPECT_EQ(image.At(1, 0), (StraightRGBA8{0, 0, 0, 255}));
  EXPECT_EQ(image.At(2, 0), (StraightRGBA8{40, 50, 60, 255}));
  EXPECT_EQ(image.ColorModel(), PaletteModel(image.Palette()));
  // The model points at the palette inside the image, not at a copy, so it must not outlive the
  // image.
  EXPECT_EQ(image.ColorModel().palette(), &image.Palette());
}

// Two colours and four alphas give a palette of length 4. Slots 2 and 3 have no colour from PLTE
// and become black with the alphas 33 and 44, while slot 4, past the length, keeps its opaque
// black.
TEST(DecodePalette, TrnsLongerThanPlteTakesInTransparentBlackSlots) {
  const Bytes png = PngBuilder()
                        .Ihdr(2, 1, 8, 3)
                        .Add("PLTE", Bytes{10, 20, 30, 40, 50, 60})
                        .Add("tRNS", Bytes{11, 22, 33, 44})
                        .Idat(Zlib(Bytes{0, 0, 1}))
                        .Iend()
                        .bytes();
  const DecodedImage decoded = Decode(png);
  const Palette& palette = AsIndexed(decoded).Palette();
  EXPECT_EQ(palette.length, 4u);
  EXPECT_EQ(palette.entries[0], (StraightRGBA8{10, 20, 30, 11}));
  EXPECT_EQ(palette.entries[1], (StraightRGBA8{40, 50, 60, 22}));
  EXPECT_EQ(palette.entries[2], (StraightRGBA8{0, 0, 0, 33}));
  EXPECT_EQ(palette.entries[3], (StraightRGBA8{0, 0, 0, 44}));
  EXPECT_EQ(palette.entries[4], (StraightRGBA8{0, 0, 0, 255}));
}

TEST(DecodePalette, SubByteIndicesAndLaterPassesCount) {
  // 4-bit indices, interlaced 2x1: pass 1 holds x = 0, pass 6 holds x = 1.
  const Bytes png = PngBuilder()
                        .Ihdr(2, 1, 4, 3, 1)
                        .Add("PLTE", Bytes(3, 0))
                        .Idat(Zlib(Bytes{0, 0x20, 0, 0x90}))
                        .Iend()
                        .bytes();
  const DecodedImage decoded = Decode(png);
  EXPECT_EQ(AsIndexed(decoded).Palette().length, 10u);
}

TEST(DecodeAt, OutsideTheBoundsGivesTheZeroColour) {
  const DecodedImage grey = Decode(test::SimplePng(1, 1, 8, 0, Bytes{0, 200}));
  const DecodedImage rgba = Decode(test::SimplePng(1, 1, 8, 6, Bytes{0, 1, 2, 3, 4}));
  // The single pixel has index 1, so an access outside the bounds, which gives entry 0, can be
  // told from one that wrongly returns the pixel.
  const Bytes indexed_png = PngBuilder()
                                .Ihdr(1, 1, 8, 3)
                                .Add("PLTE", Bytes{1, 2, 3, 4, 5, 6})
                                .Idat(Zlib(Bytes{0, 1}))
                                .Iend()
                                .bytes();
  const DecodedImage indexed = Decode(indexed_png);
  // The four neighbours of the only pixel test each edge by itself, and the last pair tests
  // coordinates at the ends of the 32-bit range.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {INT32_MAX, INT32_MIN}}) {
    EXPECT_EQ(std::get<Gray8Image>(grey).At(x, y).Premul16(), Grey(0));
    EXPECT_EQ(std::get<StraightRGBA8Image>(rgba).At(x, y).Premul16(), kClear);
    EXPECT_EQ(AsIndexed(indexed).At(x, y), (StraightRGBA8{1, 2, 3, 255}));
  }
  EXPECT_EQ(std::get<Gray8Image>(grey).At(0, 0).Y, 200);
}

// The Adam7 form of a greyscale 8 image, every row with filter None.
Bytes Adam7Rows(const Bytes& pixels, uint32_t width, uint32_t height) {
  // Each pass is given as first column, first row, column step and row step.
  static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  Bytes raw;
  for (const auto& p : kPass) {
    // A pass without columns has no rows in the stream, not even their filter bytes. At width 1
    // this skips passes 2, 4 and 6. A pass without rows needs no check, as the loop over y does
    // not run.
    if (p[0] >= static_cast<int>(width)) continue;
    for (uint32_t y = p[1]; y < height; y += p[3]) {
      raw.push_back(0);
      for (uint32_t x = p[0]; x < width; x += p[2])
        raw.push_back(pixels[y * width + x]);
    }
  }
  return raw;
}

TEST(DecodeInterlaced, MatchesTheNonInterlacedTwin) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The sizes up to 10 include images in which some passes are empty and ones that reach past the
  // 8x8 pattern into the next.
  for (uint32_t width = 1; width <= 10; ++width) {
    for (uint32_t height = 1; height <= 10; ++height) {
      Bytes pixels(width * height);
      for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(random());
      Bytes plain;
      for (uint32_t y = 0; y < height; ++y) {
        plain.push_back(0);
        plain.insert(plain.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
      }
      const DecodedImage progressive =
          Decode(test::SimplePng(width, height, 8, 0, Adam7Rows(pixels, width, height), 1));
      const DecodedImage sequential = Decode(test::SimplePng(width, height, 8, 0, plain));
      ASSERT_EQ(ReadOut(progressive), ReadOut(sequential)) << width << "x" << height;
    }
  }
}

TEST(DecodeInterlaced, OneByOneHasDataOnlyInTheFirstPass) {
  const DecodedImage image = Decode(test::SimplePng(1, 1, 8, 0, Bytes{0, 99}, 1));
  EXPECT_EQ(ReadOut(image), std::vector<Premul>{Grey(99 * 257)});
  // The third byte would be the filter byte of a second pass. As the passes after the first are
  // empty at 1x1, it is surplus data.
  const Bytes longer_png = test::SimplePng(1, 1, 8, 0, Bytes{0, 99, 0}, 1);
  test::MemorySource longer(longer_png);
  EXPECT_EQ(DecodePng(longer).error(), Error(ErrorKind::kTooMuchPixelData));
}

}  // namespace
}  // namespace filter
