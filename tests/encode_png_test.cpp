// The datastream as a whole: the size check, the chunk sequence and its
// writes, IDAT splitting on a real zlib stream, the first-error rule, and
// random images of every form read back by libpng and by our decoder.
#include "filter/encode/encode_png.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/decoded_samples.h"
#include "support/encode_to_memory.h"
#include "support/failing_sink.h"
#include "support/libpng_oracle.h"
#include "support/png_chunks.h"
#include "support/test_image.h"
#include "tests/support/memory_stream.h"

namespace filter {
namespace {

using testing::EncodeToMemory;
using testing::TestImage;

TEST(EncodePng, RefusesEmptyAndOversizedImagesBeforeWriting) {
  struct Case {
    Rect bounds;
    const char* text;
  };
  constexpr int64_t k32 = int64_t{1} << 32;
  const Case cases[] = {
      {{0, 0, 0, 5}, "png: invalid format: invalid image size: 0x5"},
      {{0, 0, 5, -1}, "png: invalid format: invalid image size: 5x-1"},
      {{10, 0, 5, 3}, "png: invalid format: invalid image size: -5x3"},
      {{0, 0, k32, 1}, "png: invalid format: invalid image size: 4294967296x1"},
      {{0, -1, 1, k32 - 1}, "png: invalid format: invalid image size: 1x4294967296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TestImage<RGBA8> image(c.bounds, RGBA8Model, {});
    MemorySink sink;
    const Status status = EncodePng(sink, image);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.text);
    EXPECT_TRUE(sink.write_sizes().empty());
    EXPECT_EQ(image.at_calls(), 0);
  }
}

// The filtered rows of the largest image IHDR can describe do not fit in
// 64 bits: that is running out of memory, not a wrapped size.
TEST(EncodePng, ThrowsBadAllocWhenTheRowsCannotBeHeld) {
  constexpr int64_t kSide = (int64_t{1} << 32) - 1;
  const TestImage<Gray16> image(Rect{0, 0, kSide, kSide}, Gray16Model, {});
  MemorySink sink;
  EXPECT_THROW((void)EncodePng(sink, image), std::bad_alloc);
  EXPECT_EQ(sink.write_sizes(), (std::vector<std::size_t>{8, 8, 13, 4}));
  EXPECT_EQ(image.at_calls(), 0);
}

TEST(EncodePng, TakesAnyBounds) {
  const TestImage<RGBA8> image(Rect{-5, 7, -2, 9}, RGBA8Model,
                               {{1, 2, 3, 255},
                                {4, 5, 6, 255},
                                {7, 8, 9, 255},
                                {10, 11, 12, 255},
                                {13, 14, 15, 255},
                                {16, 17, 18, 255}});
  const testing::LibpngImage decoded = testing::LibpngReadRaw(EncodeToMemory(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.width, 3u);
  ASSERT_EQ(decoded.height, 2u);
  EXPECT_EQ(decoded.samples,
            (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST(EncodePng, WritesSignatureAndEveryChunkInItsOwnWrites) {
  const TestImage<RGBA8> image(3, 2, RGBA16Model, RGBA8{9, 8, 7, 255});
  MemorySink sink;
  ASSERT_TRUE(EncodePng(sink, image).ok());
  const std::vector<uint8_t>& png = sink.bytes();
  ASSERT_GE(png.size(), 8u + 25 + 12 + 12);
  EXPECT_TRUE(std::equal(png.begin(), png.begin() + 8, kPngSignature));
  const testing::PngChunks chunks = testing::ParsePngChunks(png);
  ASSERT_TRUE(chunks.ok);
  ASSERT_EQ(chunks.Types(), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(chunks.chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 16, 2, 0, 0, 0}));
  const std::vector<uint8_t>& idat = chunks.chunks[1].data;
  EXPECT_EQ(sink.write_sizes(),
            (std::vector<std::size_t>{8, 8, 13, 4, 8, idat.size(), 4, 8, 0, 4}));
  EXPECT_EQ(std::vector<uint8_t>(png.end() - 4, png.end()),
            (std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}));
  for (const testing::PngChunk& chunk : chunks.chunks)
    EXPECT_EQ(chunk.crc, chunk.computed_crc);
  ASSERT_GE(idat.size(), 2u);
  EXPECT_EQ(idat[0], 0x78);
  EXPECT_EQ(idat[1], 0x9C);
}

struct RandomImageCase {
  const char* name;
  // Encodes a random image of the form and gives the samples it should hold.
  std::function<std::vector<uint8_t>(std::mt19937&, std::vector<uint16_t>&)> encode;
  int depth, type;
  std::size_t kind;  // what our decoder makes of it
};

using testing::KindIndex;

constexpr int64_t kWidth = 301, kHeight = 203;

template <class C>
std::vector<uint8_t> EncodeRandom(
    std::mt19937& rng, ColorModel model,
    const std::function<C(std::mt19937&, std::vector<uint16_t>&)>& pixel,
    std::vector<uint16_t>& samples) {
  std::vector<C> pixels;
  for (int64_t i = 0; i < kWidth * kHeight; ++i)
    pixels.push_back(pixel(rng, samples));
  return EncodeToMemory(TestImage<C>(Rect{0, 0, kWidth, kHeight}, model, pixels));
}

uint16_t Random16(std::mt19937& rng) {
  return static_cast<uint16_t>(rng());
}
uint8_t Random8(std::mt19937& rng) {
  return static_cast<uint8_t>(rng());
}

const RandomImageCase kRandomCases[] = {
    {"grey 8",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<RGBA8>(
           rng, Gray8Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const uint8_t v = Random8(r);
             out.push_back(v);
             return RGBA8{v, v, v, 255};
           },
           s);
     },
     8, 0, KindIndex<Gray8Image>()},
    {"grey 16",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<RGBA8>(
           rng, Gray16Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const uint8_t v = Random8(r);
             out.push_back(uint16_t(v * 257));
             return RGBA8{v, v, v, 255};
           },
           s);
     },
     16, 0, KindIndex<Gray16Image>()},
    {"truecolour 8",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<RGBA8>(
           rng, RGBA8Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const RGBA8 c{Random8(r), Random8(r), Random8(r), 255};
             out.insert(out.end(), {c.R, c.G, c.B});
             return c;
           },
           s);
     },
     8, 2, KindIndex<RGBA8Image>()},
    {"truecolour with alpha 8",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<StraightRGBA8>(
           rng, StraightRGBA8Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const StraightRGBA8 c{Random8(r), Random8(r), Random8(r), Random8(r)};
             out.insert(out.end(), {c.R, c.G, c.B, c.A});
             return c;
           },
           s);
     },
     8, 6, KindIndex<StraightRGBA8Image>()},
    {"truecolour 16",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<RGBA16>(
           rng, RGBA16Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const RGBA16 c{Random16(r), Random16(r), Random16(r), 65535};
             out.insert(out.end(), {c.R, c.G, c.B});
             return c;
           },
           s);
     },
     16, 2, KindIndex<RGBA16Image>()},
    {"truecolour with alpha 16",
     [](std::mt19937& rng, std::vector<uint16_t>& s) {
       return EncodeRandom<StraightRGBA16>(
           rng, StraightRGBA16Model,
           [](std::mt19937& r, std::vector<uint16_t>& out) {
             const StraightRGBA16 c{Random16(r), Random16(r), Random16(r), Random16(r)};
             out.insert(out.end(), {c.R, c.G, c.B, c.A});
             return c;
           },
           s);
     },
     16, 6, KindIndex<StraightRGBA16Image>()},
};

// Random samples do not compress, so the zlib stream spans many chunks.
TEST(EncodePng, RandomImagesOfEveryFormReadBackAndSplitIntoFullChunks) {
  std::mt19937 rng(7);
  for (const RandomImageCase& c : kRandomCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> expected;
    const std::vector<uint8_t> png = c.encode(rng, expected);

    const testing::LibpngImage decoded = testing::LibpngReadRaw(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.bit_depth, c.depth);
    EXPECT_EQ(decoded.color_type, c.type);
    EXPECT_TRUE(decoded.samples == expected);
    const testing::DecodedSamples ours = testing::DecodeSamples(png);
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(ours.kind, c.kind);
    EXPECT_TRUE(ours.samples == expected);

    const testing::PngChunks chunks = testing::ParsePngChunks(png);
    ASSERT_TRUE(chunks.ok);
    std::vector<std::size_t> sizes;
    for (const testing::PngChunk& chunk : chunks.chunks) {
      EXPECT_EQ(chunk.crc, chunk.computed_crc) << chunk.type;
      if (chunk.type == "IDAT") sizes.push_back(chunk.data.size());
    }
    ASSERT_GE(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
      EXPECT_EQ(sizes[i], 32768u);
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LE(sizes.back(), 32768u);
    EXPECT_EQ(chunks.chunks[1].data[0], 0x78);
    EXPECT_EQ(chunks.chunks[1].data[1], 0x9C);
  }
}

// A sink that fails on each write in turn: the error comes back unchanged,
// nothing is asked of the sink after it, and what was written is a prefix of
// the whole datastream.
TEST(EncodePng, StopsAtTheFirstFailedWriteAndReturnsItsError) {
  const Error failure("write /dev/stdout: Input/output error");
  TestImage<RGBA8> image(200, 200, RGBA8Model, RGBA8{0, 0, 0, 255});
  std::mt19937 rng(3);
  for (int64_t i = 0; i < 200 * 200; ++i) {
    image.Pixel(i % 200, i / 200) = {Random8(rng), Random8(rng), Random8(rng), 255};
  }
  MemorySink whole;
  ASSERT_TRUE(EncodePng(whole, image).ok());
  const std::size_t writes = whole.write_sizes().size();
  ASSERT_GT(writes, 10u);  // several IDAT chunks

  for (std::size_t fail_at = 1; fail_at <= writes; ++fail_at) {
    SCOPED_TRACE(fail_at);
    image.ResetCalls();
    testing::FailingSink sink(fail_at, failure);
    const Status status = EncodePng(sink, image);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), failure);
    EXPECT_EQ(sink.writes(), fail_at);
    EXPECT_TRUE(std::equal(sink.bytes().begin(), sink.bytes().end(), whole.bytes().begin()));
    // Failing before the rows: only the opacity scan read the pixels.
    if (fail_at <= 4) {
      EXPECT_EQ(image.at_calls(), 200 * 200);
    }
  }
}

TEST(EncodePng, ProducesNoRowWhenTheSignatureFails) {
  const TestImage<RGBA8> image(4, 4, Gray8Model, RGBA8{1, 2, 3, 255});
  testing::FailingSink sink(1, Error("write /dev/stdout: Broken pipe"));
  const Status status = EncodePng(sink, image);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "write /dev/stdout: Broken pipe");
  EXPECT_EQ(sink.writes(), 1u);
  EXPECT_EQ(image.at_calls(), 0);
}

}  // namespace
}  // namespace filter
