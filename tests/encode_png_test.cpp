// The datastream as a whole: the size check, the chunk sequence and its
// writes, IDAT splitting on a real zlib stream, the first-error rule, and
// random images of every form read back by libpng and by our decoder.
#include "filter/encode/encode_png.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "filter/png/chunk_types.h"
#include "support/decoded_samples.h"
#include "support/encode_to_memory.h"
#include "support/error_printer.h"
#include "support/failing_sink.h"
#include "support/libpng_oracle.h"
#include "support/memory_stream.h"
#include "support/png_chunks.h"
#include "support/test_image.h"

namespace filter {
namespace {

using test::EncodeToMemory;
using test::TestImage;

uint8_t Random8(std::mt19937& rng) {
  return static_cast<uint8_t>(rng());
}

TEST(EncodePng, RefusesEmptyAndOversizedImagesBeforeWriting) {
  struct Case {
    Rect bounds;
    ErrorDetail size;  // width and height
  };
  constexpr int64_t k32 = int64_t{1} << 32;
  const Case cases[] = {
      {{0, 0, 0, 5}, {0, 5}},     {{0, 0, 5, -1}, {5, -1}},        {{10, 0, 5, 3}, {-5, 3}},
      {{0, 0, k32, 1}, {k32, 1}}, {{0, -1, 1, k32 - 1}, {1, k32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.first << "x" << c.size.second);
    const TestImage<RGBA8> image(c.bounds, RGBA8Model, {});
    test::MemorySink sink;
    const Status status = EncodePng(sink, image);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), Error(ErrorKind::kInvalidImageSize, c.size));
    EXPECT_TRUE(sink.write_sizes().empty());
    EXPECT_EQ(image.at_calls(), 0);
  }
}

// The filtered rows of the largest image IHDR can describe do not fit in
// 64 bits: that is running out of memory, not a wrapped size.
TEST(EncodePng, ThrowsBadAllocWhenTheRowsCannotBeHeld) {
  constexpr int64_t kSide = (int64_t{1} << 32) - 1;
  const TestImage<Gray16> image(Rect{0, 0, kSide, kSide}, Gray16Model, {});
  test::MemorySink sink;
  EXPECT_THROW((void)EncodePng(sink, image), std::bad_alloc);
  EXPECT_TRUE(sink.write_sizes().empty());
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
  const test::LibpngImage decoded = test::LibpngReadRaw(EncodeToMemory(image));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.width, 3u);
  ASSERT_EQ(decoded.height, 2u);
  EXPECT_EQ(decoded.samples,
            (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST(EncodePng, WritesSignatureAndEveryChunkInItsOwnWrites) {
  const TestImage<RGBA8> image(3, 2, RGBA16Model, RGBA8{9, 8, 7, 255});
  test::MemorySink sink;
  ASSERT_TRUE(EncodePng(sink, image).ok());
  const std::vector<uint8_t>& png = sink.bytes();
  ASSERT_GE(png.size(), 8u + 25 + 12 + 12);
  EXPECT_TRUE(std::equal(png.begin(), png.begin() + 8, kPngSignature));
  const test::PngChunks chunks = test::ParsePngChunks(png);
  ASSERT_TRUE(chunks.ok);
  ASSERT_EQ(chunks.Types(), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(chunks.chunks[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 16, 2, 0, 0, 0}));
  const std::vector<uint8_t>& idat = chunks.chunks[1].data;
  EXPECT_EQ(sink.write_sizes(),
            (std::vector<std::size_t>{8, 8, 13, 4, 8, idat.size(), 4, 8, 0, 4}));
  EXPECT_EQ(std::vector<uint8_t>(png.end() - 4, png.end()),
            (std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}));
  for (const test::PngChunk& chunk : chunks.chunks)
    EXPECT_EQ(chunk.crc, chunk.computed_crc);
  ASSERT_GE(idat.size(), 2u);
  EXPECT_EQ(idat[0], 0x78);
  EXPECT_EQ(idat[1], 0x9C);
}

using test::KindIndex;

// The colour kinds a random test image can be made of.
enum class Colours { kRGBA8, kStraightRGBA8, kRGBA16, kStraightRGBA16 };

struct RandomImageCase {
  const char* name;
  ColorModel model;
  Colours colours;
  bool grey;   // R = G = B in every pixel
  bool alpha;  // random alpha rather than opaque
  int depth, type;
  std::size_t kind;  // what our decoder makes of the file
};

const RandomImageCase kRandomCases[] = {
    {"grey 8", Gray8Model, Colours::kRGBA8, true, false, 8, 0, KindIndex<Gray8Image>()},
    {"grey 16", Gray16Model, Colours::kRGBA8, true, false, 16, 0, KindIndex<Gray16Image>()},
    {"truecolour 8", RGBA8Model, Colours::kRGBA8, false, false, 8, 2, KindIndex<RGBA8Image>()},
    {"truecolour with alpha 8", StraightRGBA8Model, Colours::kStraightRGBA8, false, true, 8, 6,
     KindIndex<StraightRGBA8Image>()},
    {"truecolour 16", RGBA16Model, Colours::kRGBA16, false, false, 16, 2, KindIndex<RGBA16Image>()},
    {"truecolour with alpha 16", StraightRGBA16Model, Colours::kStraightRGBA16, false, true, 16, 6,
     KindIndex<StraightRGBA16Image>()},
};

struct ImageShape {
  int64_t width, height;
};

constexpr ImageShape kShape = {301, 203};
// Rows longer than the pieces of kSmallPieces, in every form.
constexpr ImageShape kWideShape = {33000, 3};

// Pieces that cut the rows of these images anywhere: a prime number of
// bytes, some larger than a chunk once compressed, and many to an image.
constexpr std::size_t kSmallPieces = 32771;

// A random image of the case's kind, encoded with the given options, and the
// samples the file should hold.
struct RandomPng {
  std::vector<uint8_t> png;
  std::vector<uint16_t> samples;
};

template <class C>
RandomPng EncodeRandom(const RandomImageCase& c, uint32_t seed, EncodeOptions options,
                       ImageShape shape) {
  using Channel = decltype(C::R);
  constexpr uint32_t kMax = std::numeric_limits<Channel>::max();
  // A channel as the file stores it: 8-bit values in a 16-bit file fill both bytes.
  const uint32_t scale = (c.depth == 16 && kMax == 255) ? 257 : 1;
  std::mt19937 rng(seed);
  std::vector<C> pixels;
  RandomPng out;
  for (int64_t i = 0; i < shape.width * shape.height; ++i) {
    const auto random = [&rng] { return static_cast<Channel>(rng()); };
    const Channel r = random();
    const Channel g = c.grey ? r : random();
    const Channel b = c.grey ? r : random();
    const Channel a = c.alpha ? random() : static_cast<Channel>(kMax);
    pixels.push_back(C{r, g, b, a});
    if (c.grey) {
      out.samples.push_back(static_cast<uint16_t>(r * scale));
    } else {
      out.samples.insert(out.samples.end(),
                         {uint16_t(r * scale), uint16_t(g * scale), uint16_t(b * scale)});
      if (c.alpha) out.samples.push_back(uint16_t(a * scale));
    }
  }
  test::MemorySink sink;
  const TestImage<C> image(Rect{0, 0, shape.width, shape.height}, c.model, std::move(pixels));
  const Status status = EncodePng(sink, image, options);
  EXPECT_TRUE(status.ok()) << status.error().Text();
  out.png = sink.bytes();
  return out;
}

RandomPng EncodeRandom(const RandomImageCase& c, uint32_t seed, EncodeOptions options,
                       ImageShape shape = kShape) {
  switch (c.colours) {
    case Colours::kRGBA8:
      return EncodeRandom<RGBA8>(c, seed, options, shape);
    case Colours::kStraightRGBA8:
      return EncodeRandom<StraightRGBA8>(c, seed, options, shape);
    case Colours::kRGBA16:
      return EncodeRandom<RGBA16>(c, seed, options, shape);
    case Colours::kStraightRGBA16:
      return EncodeRandom<StraightRGBA16>(c, seed, options, shape);
  }
  return {};
}

// The whole-stream path, as EncodePng takes it for these images, and the
// path in pieces, forced by a budget smaller than any row stream.
struct EncodePath {
  const char* name;
  EncodeOptions options;
};

constexpr EncodePath kPaths[] = {
    {"whole stream", {}},
    {"in pieces", {.whole_stream_budget = 0, .piece_size = kSmallPieces}},
};

// Random samples do not compress, so the zlib stream spans many chunks.
TEST(EncodePng, RandomImagesOfEveryFormReadBackAndSplitIntoFullChunks) {
  for (const EncodePath& path : kPaths) {
    for (const RandomImageCase& c : kRandomCases) {
      SCOPED_TRACE(std::string(path.name) + ", " + c.name);
      const RandomPng random = EncodeRandom(c, 7, path.options);
      const std::vector<uint8_t>& png = random.png;

      const test::LibpngImage decoded = test::LibpngReadRaw(png);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.bit_depth, c.depth);
      EXPECT_EQ(decoded.color_type, c.type);
      EXPECT_TRUE(decoded.samples == random.samples);
      const test::DecodedSamples ours = test::DecodeSamples(png);
      ASSERT_TRUE(ours.ok) << ours.error;
      EXPECT_EQ(ours.kind, c.kind);
      EXPECT_TRUE(ours.samples == random.samples);

      const test::PngChunks chunks = test::ParsePngChunks(png);
      ASSERT_TRUE(chunks.ok);
      std::vector<std::size_t> sizes;
      for (const test::PngChunk& chunk : chunks.chunks) {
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
}

// Only the DEFLATE bytes may differ between the paths: the inflated streams,
// filter type bytes and all, are the same. A budget one byte short of the
// row stream sends it in pieces; one equal to it does not. A row stream of
// one piece is the whole stream, byte for byte.
TEST(EncodePng, PiecesCompressTheSameFilteredRows) {
  for (const ImageShape shape : {kShape, kWideShape}) {
    for (const RandomImageCase& c : kRandomCases) {
      SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(shape.width));
      const std::size_t form_bytes_per_pixel = (c.depth / 8) * (c.grey ? 1 : c.alpha ? 4 : 3);
      const auto row_stream = static_cast<std::size_t>(shape.height) *
                              (1 + static_cast<std::size_t>(shape.width) * form_bytes_per_pixel);
      const auto encode = [&](EncodeOptions options) {
        return test::ParsePngChunks(EncodeRandom(c, 11, options, shape).png);
      };
      const test::PngChunks whole = encode({.whole_stream_budget = row_stream});
      const test::PngChunks pieces =
          encode({.whole_stream_budget = row_stream - 1, .piece_size = kSmallPieces});
      const test::PngChunks one_piece =
          encode({.whole_stream_budget = row_stream - 1, .piece_size = row_stream});
      ASSERT_TRUE(whole.ok && pieces.ok && one_piece.ok);
      const std::vector<uint8_t> rows = test::Inflate(whole.IdatStream(), row_stream);
      ASSERT_EQ(rows.size(), row_stream);
      EXPECT_TRUE(test::Inflate(pieces.IdatStream(), row_stream) == rows);
      // Pieces start without the history of the ones before them.
      EXPECT_FALSE(whole.IdatStream() == pieces.IdatStream());
      EXPECT_TRUE(whole.IdatStream() == one_piece.IdatStream());
    }
  }
}

// A failing sink that notes how many pixels the image had given when each
// write was asked of it.
class PixelCountingSink : public test::FailingSink {
 public:
  PixelCountingSink(std::size_t fail_at, Error error, const TestImage<RGBA8>& image)
      : FailingSink(fail_at, std::move(error)), image_(image) {}

  Status Write(std::span<const uint8_t> data) override {
    at_calls_at_write_.push_back(image_.at_calls());
    return FailingSink::Write(data);
  }
  int64_t AtCallsAtLastWrite() const { return at_calls_at_write_.back(); }

 private:
  const TestImage<RGBA8>& image_;
  std::vector<int64_t> at_calls_at_write_;
};

// A sink that fails on each write in turn: the error comes back unchanged,
// nothing is asked of the sink after it, what was written is a prefix of the
// whole datastream, and no pixel is read after the failed write, so the
// row pass in pieces ends at the row whose piece met it.
TEST(EncodePng, StopsAtTheFirstFailedWriteAndReturnsItsError) {
  const Error failure(ErrorKind::kWriteFailed, {EIO});
  constexpr int64_t kPixels = 200 * 200;
  TestImage<RGBA8> image(200, 200, RGBA8Model, RGBA8{0, 0, 0, 255});
  std::mt19937 rng(3);
  for (int64_t i = 0; i < kPixels; ++i) {
    image.Pixel(i % 200, i / 200) = {Random8(rng), Random8(rng), Random8(rng), 255};
  }
  for (const EncodePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    test::MemorySink whole;
    ASSERT_TRUE(EncodePng(whole, image, path.options).ok());
    const std::size_t writes = whole.write_sizes().size();
    ASSERT_GT(writes, 10u);  // several IDAT chunks

    int stopped_inside_the_row_pass = 0;
    for (std::size_t fail_at = 1; fail_at <= writes; ++fail_at) {
      SCOPED_TRACE(fail_at);
      image.ResetCalls();
      PixelCountingSink sink(fail_at, failure, image);
      const Status status = EncodePng(sink, image, path.options);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), failure);
      EXPECT_EQ(sink.writes(), fail_at);
      EXPECT_TRUE(std::equal(sink.bytes().begin(), sink.bytes().end(), whole.bytes().begin()));
      EXPECT_EQ(image.at_calls(), sink.AtCallsAtLastWrite());
      EXPECT_EQ(image.at_calls() % 200, 0);
      // Failing before the rows: only the opacity scan read the pixels.
      if (fail_at <= 4) {
        EXPECT_EQ(image.at_calls(), kPixels);
      }
      stopped_inside_the_row_pass += image.at_calls() > kPixels && image.at_calls() < 2 * kPixels;
    }
    // Only the path in pieces writes while rows are still to come.
    EXPECT_EQ(stopped_inside_the_row_pass > 0, path.options.whole_stream_budget == 0);
  }
}

TEST(EncodePng, ProducesNoRowWhenTheSignatureFails) {
  const TestImage<RGBA8> image(4, 4, Gray8Model, RGBA8{1, 2, 3, 255});
  const Error failure(ErrorKind::kWriteFailed, {ENOSPC});
  test::FailingSink sink(1, failure);
  const Status status = EncodePng(sink, image);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), failure);
  EXPECT_EQ(sink.writes(), 1u);
  EXPECT_EQ(image.at_calls(), 0);
}

}  // namespace
}  // namespace filter
