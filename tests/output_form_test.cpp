// Which form each colour model gets, how the opacity scan reads the image,
// and the samples each form stores, checked on the files libpng and our
// decoder read back.
#include "filter/encode/output_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/encode/encode_png.h"
#include "filter/encode/unpremultiply_row.h"
#include "support/decoded_samples.h"
#include "support/encode_to_memory.h"
#include "support/libpng_oracle.h"
#include "support/png_chunks.h"
#include "support/test_image.h"

namespace filter {
namespace {

using test::EncodeToMemory;
using test::TestImage;

// The palette is built on the first call and lives until the program ends, so the reference passed
// to PaletteModel while kModelCases is initialised cannot dangle.
const Palette& TwoColourPalette() {
  static const Palette palette = [] {
    Palette p;
    p.entries[0] = {10, 20, 30, 255};
    p.entries[1] = {200, 100, 0, 255};
    p.length = 2;
    return p;
  }();
  return palette;
}

// The opaque pair applies when no scan is made or the scan finds only opaque pixels, the alpha
// pair when it meets a translucent one. Colour type 0 is PNG's greyscale, 2 truecolour and 6
// truecolour with alpha.
struct ModelCase {
  const char* name;
  ColorModel model;
  bool scanned;
  int opaque_depth, opaque_type;
  int alpha_depth, alpha_type;
};

const ModelCase kModelCases[] = {
    {"Gray8", Gray8Model, false, 8, 0, 8, 0},
    {"Gray16", Gray16Model, false, 16, 0, 16, 0},
    {"RGBA8", RGBA8Model, true, 8, 2, 8, 6},
    {"StraightRGBA8", StraightRGBA8Model, true, 8, 2, 8, 6},
    {"RGBA16", RGBA16Model, true, 16, 2, 16, 6},
    {"StraightRGBA16", StraightRGBA16Model, true, 16, 2, 16, 6},
    {"Palette", PaletteModel(TwoColourPalette()), true, 16, 2, 16, 6},
};

// Where in a 3 × 2 image one pixel has alpha 254; the rest are opaque.
enum class Translucent { Nowhere, FirstPixel, Middle, LastPixel };

constexpr int64_t kWidth = 3, kHeight = 2, kPixels = kWidth * kHeight;

// The pixels are RGBA8 whatever the model says, so a form chosen by pixel kind instead of model
// would fail the test. They are listed row by row: Pixel(2, 0) is the third, Pixel(2, 1) the last.
TestImage<RGBA8> ViewLikeImage(ColorModel model, Translucent where) {
  TestImage<RGBA8> image(Rect{0, 0, kWidth, kHeight}, model,
                         {{10, 20, 30, 255},
                          {40, 50, 60, 255},
                          {70, 80, 90, 255},
                          {100, 110, 120, 255},
                          {130, 140, 150, 255},
                          {160, 170, 180, 255}});
  // Alpha 254 is the smallest step away from opaque, so a scan that accepts nearly opaque pixels
  // is caught. The colour channels go no higher than 180, so the pixels remain valid premultiplied
  // colours.
  if (where == Translucent::FirstPixel) image.Pixel(0, 0).A = 254;
  if (where == Translucent::Middle) image.Pixel(2, 0).A = 254;
  if (where == Translucent::LastPixel) image.Pixel(2, 1).A = 254;
  return image;
}

TEST(OutputForm, FollowsTheModelAndTheOpacityScan) {
  for (const ModelCase& c : kModelCases) {
    for (const Translucent where : {Translucent::Nowhere, Translucent::FirstPixel,
                                    Translucent::Middle, Translucent::LastPixel}) {
      SCOPED_TRACE(std::string(c.name) + " translucent at " + std::to_string(int(where)));
      const TestImage<RGBA8> image = ViewLikeImage(c.model, where);
      const std::vector<uint8_t> png = EncodeToMemory(image);

      const test::PngChunks chunks = test::ParsePngChunks(png);
      ASSERT_TRUE(chunks.ok);
      EXPECT_EQ(chunks.Types(), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
      const bool opaque = where == Translucent::Nowhere;
      const int depth = opaque || !c.scanned ? c.opaque_depth : c.alpha_depth;
      const int type = opaque || !c.scanned ? c.opaque_type : c.alpha_type;
      // The IHDR data is width and height as four big-endian bytes each, then depth, colour type,
      // compression, filter method and interlace; the last three are zero.
      EXPECT_EQ(chunks.chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, uint8_t(depth),
                                                             uint8_t(type), 0, 0, 0}));

      int64_t scan_calls = 0;
      if (c.scanned) {
        // The scan goes row by row and stops at the first pixel that is not opaque: after 1 read,
        // after 3 for Pixel(2, 0), and after all 6 when that pixel is the last or there is none.
        scan_calls = where == Translucent::FirstPixel ? 1
                     : where == Translucent::Middle   ? 3
                                                      : kPixels;
      }
      // Encoding then reads each pixel once more, scanned or not: the RGBA8 model with the middle
      // pixel translucent gives 3 + 6 = 9 reads, a grey model 6.
      EXPECT_EQ(image.at_calls(), scan_calls + kPixels);

      const test::LibpngImage decoded = test::LibpngReadRaw(png);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.bit_depth, depth);
      EXPECT_EQ(decoded.color_type, type);
    }
  }
}

struct SampleCase {
  const char* name;
  std::function<std::vector<uint8_t>()> encode;
  int depth, type;
  std::vector<uint16_t> samples;  // of the first pixel
};

// A one-pixel image, or two pixels with a transparent second one when the
// first is opaque but must land in an alpha form.
template <class C>
std::function<std::vector<uint8_t>()> Encoded(ColorModel model, std::vector<C> pixels) {
  return [model, pixels] {
    return EncodeToMemory(TestImage<C>(Rect{0, 0, int64_t(pixels.size()), 1}, model, pixels));
  };
}

// One such pixel keeps the opacity scan from succeeding and so forces an alpha form. Only the
// first pixel's samples are compared, so its own are not checked.
constexpr RGBA8 kClear{0, 0, 0, 0};

TEST(OutputForm, ConvertsSamplesByTheFormsRules) {
  // An alpha form stores the premultiplied channel divided by alpha. For 100 over 128 that is
  // 65535 * 100 / 128 = 51199, of which 8 bits keep 51199 >> 8 = 199. A channel above alpha wraps:
  // 255 over 128 gives 130558, less 65536 is 65022, and its high byte is 253. Pixels whose kind
  // matches the form are stored unchanged even with alpha 0, while StraightRGBA8 in a 16-bit form
  // goes through its premultiplied value and becomes all zero.
  const std::vector<SampleCase> cases = {
      {"alpha 8 divides",
       Encoded<RGBA8>(RGBA8Model, {{100, 50, 25, 128}}),
       8,
       6,
       {199, 99, 49, 128}},
      {"alpha 16 divides",
       Encoded<RGBA8>(RGBA16Model, {{100, 50, 25, 128}}),
       16,
       6,
       {51199, 25599, 12799, 32896}},
      {"alpha 8 wraps above alpha",
       Encoded<RGBA8>(RGBA8Model, {{127, 128, 129, 128}}),
       8,
       6,
       {253, 255, 1, 128}},
      {"alpha 8 wraps white",
       Encoded<RGBA8>(RGBA8Model, {{255, 255, 255, 128}}),
       8,
       6,
       {253, 253, 253, 128}},
      {"alpha 16 wraps",
       Encoded<RGBA8>(StraightRGBA16Model, {{2, 0, 0, 1}}),
       16,
       6,
       {65534, 0, 0, 257}},
      {"alpha 8 zero alpha",
       Encoded<RGBA8>(StraightRGBA8Model, {{255, 255, 255, 0}}),
       8,
       6,
       {0, 0, 0, 0}},
      {"alpha 16 zero alpha",
       Encoded<RGBA8>(RGBA16Model, {{255, 255, 255, 0}}),
       16,
       6,
       {0, 0, 0, 0}},
      {"alpha 8 opaque pixel",
       Encoded<RGBA8>(RGBA8Model, {{10, 20, 30, 255}, kClear}),
       8,
       6,
       {10, 20, 30, 255}},
      {"alpha 16 opaque pixel",
       Encoded<RGBA8>(RGBA16Model, {{10, 20, 30, 255}, kClear}),
       16,
       6,
       {2570, 5140, 7710, 65535}},
      {"grey 8 rounds", Encoded<RGBA8>(Gray8Model, {{100, 100, 119, 255}}), 8, 0, {102}},
      {"grey 8 even", Encoded<RGBA8>(Gray8Model, {{155, 155, 155, 255}}), 8, 0, {155}},
      {"grey 8 ignores alpha", Encoded<RGBA8>(Gray8Model, {{90, 90, 90, 0}}), 8, 0, {90}},
      {"grey 16 rounds", Encoded<RGBA8>(Gray16Model, {{100, 100, 119, 255}}), 16, 0, {26257}},
      {"grey 16 even", Encoded<RGBA8>(Gray16Model, {{155, 155, 155, 255}}), 16, 0, {39835}},
      {"truecolour 8", Encoded<RGBA8>(RGBA8Model, {{200, 1, 0, 255}}), 8, 2, {200, 1, 0}},
      {"truecolour 16 repeats bytes",
       Encoded<RGBA8>(RGBA16Model, {{200, 1, 0, 255}}),
       16,
       2,
       {200 * 257, 257, 0}},
      {"16-bit colour keeps low bits",
       Encoded<RGBA16>(RGBA16Model, {{0x1234, 1, 2, 65535}}),
       16,
       2,
       {0x1234, 1, 2}},
      {"grey 8 kind as it stands", Encoded<Gray8>(Gray8Model, {{77}}), 8, 0, {77}},
      {"grey 16 kind as it stands", Encoded<Gray16>(Gray16Model, {{12345}}), 16, 0, {12345}},
      {"straight 8 kind as it stands",
       Encoded<StraightRGBA8>(StraightRGBA8Model, {{200, 100, 50, 0}}),
       8,
       6,
       {200, 100, 50, 0}},
      {"straight 16 kind as it stands",
       Encoded<StraightRGBA16>(StraightRGBA16Model, {{1000, 2000, 3000, 0}}),
       16,
       6,
       {1000, 2000, 3000, 0}},
      {"straight 8 in a 16-bit form is read out",
       Encoded<StraightRGBA8>(RGBA16Model, {{200, 100, 50, 0}}),
       16,
       6,
       {0, 0, 0, 0}},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = c.encode();
    const test::LibpngImage decoded = test::LibpngReadRaw(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.bit_depth, c.depth);
    EXPECT_EQ(decoded.color_type, c.type);
    ASSERT_EQ(std::size_t(decoded.channels), c.samples.size());
    for (int i = 0; i < decoded.channels; ++i) {
      EXPECT_EQ(decoded.Sample(0, 0, i), c.samples[std::size_t(i)]) << "sample " << i;
    }
    const test::DecodedSamples ours = test::DecodeSamples(png);
    ASSERT_TRUE(ours.ok) << ours.error;
    // The range ends with the expected samples, so the second pixel of a two-pixel case is left
    // out.
    EXPECT_TRUE(std::equal(c.samples.begin(), c.samples.end(), ours.samples.begin()));
  }
}

// 8-bit premultiplied colours take a division-free path to the alpha forms;
// an RGBA16 colour with the same read-out takes the division. They must agree
// for every channel over every alpha, channels above alpha included.
TEST(OutputForm, EightBitColoursUnpremultiplyLikeTheirReadOut) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      const RGBA8 narrow{uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)};
      // Multiplying by 257 repeats a byte, 0x80 becoming 0x8080, which is how an 8-bit channel
      // reads at 16 bits; 257 * 255 = 65535 still fits.
      const RGBA16 wide{uint16_t(257 * c), uint16_t(257 * (255 - c)), uint16_t(257 * (c / 2)),
                        uint16_t(257 * a)};
      uint8_t fast[8], divided[8];
      StoreSamples<OutputForm::RGBA8>(fast, narrow);
      StoreSamples<OutputForm::RGBA8>(divided, wide);
      ASSERT_EQ(0, std::memcmp(fast, divided, 4)) << "8-bit, C " << c << ", A " << a;
      StoreSamples<OutputForm::RGBA16>(fast, narrow);
      StoreSamples<OutputForm::RGBA16>(divided, wide);
      ASSERT_EQ(0, std::memcmp(fast, divided, 8)) << "16-bit, C " << c << ", A " << a;
    }
  }
}

// The alpha forms' samples of an 8-bit premultiplied channel C over alpha A,
// as the forms define them: a division, kept to the bits that are stored.
uint8_t Straight8(uint32_t c, uint32_t a) {
  if (a == 255) return uint8_t(c);
  if (a == 0) return 0;
  // The largest product, 65535 * 255, fits in 32 bits. With c = 255 and a = 128 the quotient is
  // 130558, shifted right it is 509, and the cast keeps 253: the wrap for channels above alpha.
  return uint8_t((65535 * c / a) >> 8);
}

uint16_t Straight16(uint32_t c, uint32_t a) {
  if (a == 255) return uint16_t(257 * c);
  if (a == 0) return 0;
  // The full quotient is 257 * c * 65535 / (257 * a), from which 257 cancels. For c = 2 and a = 1
  // it is 131070, and the cast leaves 65534.
  return uint16_t(65535 * c / a);
}

// Every channel over every alpha, channels above alpha included, in each
// channel's place, through the pixel and the row paths; the row is 65,536
// pixels and three more, so that its last pixels take the path for a row's
// end.
TEST(OutputForm, EightBitColoursUnpremultiplyByTheFormsDivision) {
  // The low byte of i is the channel and the next byte alpha, so 65,536 consecutive values meet
  // each pair once; i = 33000 gives c = 232 and a = 128. Because 7 is odd, c * 7 modulo 256 also
  // runs through each byte value, as does 255 - c, so green and blue are covered as fully as red.
  const auto colour = [](uint32_t i) {
    const uint32_t c = i % 256, a = i / 256 % 256;
    return RGBA8{uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)};
  };
  constexpr std::size_t kRowPixels = 65536 + 3;
  std::vector<uint8_t> row(4 * kRowPixels);
  for (uint32_t i = 0; i < kRowPixels; ++i) {
    const RGBA8 c = colour(i);
    std::memcpy(&row[4 * i], &c, 4);
  }
  // The row is converted in place, so the loop below makes each source colour again from its
  // index.
  UnpremultiplyRow(row.data(), kRowPixels);
  for (uint32_t i = 0; i < kRowPixels; ++i) {
    const RGBA8 c = colour(i);
    const uint8_t want8[4] = {Straight8(c.R, c.A), Straight8(c.G, c.A), Straight8(c.B, c.A), c.A};
    uint8_t want16[8];
    StoreBig16(want16, Straight16(c.R, c.A));
    StoreBig16(want16 + 2, Straight16(c.G, c.A));
    StoreBig16(want16 + 4, Straight16(c.B, c.A));
    StoreBig16(want16 + 6, 257u * c.A);
    uint8_t got[8];
    StoreSamples<OutputForm::RGBA8>(got, c);
    ASSERT_EQ(0, std::memcmp(got, want8, 4)) << "8-bit pixel, C " << int(c.R) << ", A " << int(c.A);
    ASSERT_EQ(0, std::memcmp(&row[4 * i], want8, 4)) << "8-bit row, pixel " << i;
    StoreSamples<OutputForm::RGBA16>(got, c);
    ASSERT_EQ(0, std::memcmp(got, want16, 8)) << "16-bit, C " << int(c.R) << ", A " << int(c.A);
  }
}

}  // namespace
}  // namespace filter
