// A decoded image handed over to the encoder, which filters the rows in the
// image's own memory: the datastream and the calls of At are those of an
// image that is kept, whether the filtered rows are longer than the stored
// ones, as long, or shorter, in memory that is just large enough and in
// memory a byte short, where the rows go in pieces instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "filter/negate.h"
#include "support/memory_stream.h"
#include "support/pngsuite_files.h"

namespace filter {
namespace {

// Every point the views below are asked for, in order.
std::vector<std::pair<int64_t, int64_t>> asked;

// Negate that writes down each point it is asked for.
template <Image Source>
struct RecordingNegate {
  const Source& Image;

  RGBA8 At(int64_t x, int64_t y) const {
    asked.emplace_back(x, y);
    return Negate<Source>{Image}.At(x, y);
  }
  Rect Bounds() const { return Image.Bounds(); }
  filter::ColorModel ColorModel() const { return Image.ColorModel(); }
};

struct Encoded {
  std::vector<uint8_t> png;
  std::vector<std::pair<int64_t, int64_t>> asked;
};

template <class D>
Encoded EncodeKept(const D& image, EncodeOptions options) {
  asked.clear();
  test::MemorySink sink;
  EXPECT_TRUE(EncodePng(sink, RecordingNegate<D>{image}, options).ok());
  return {sink.bytes(), std::move(asked)};
}

template <class D>
Encoded EncodeHandedOver(D image, EncodeOptions options) {
  asked.clear();
  test::MemorySink sink;
  EXPECT_TRUE(EncodePng<RecordingNegate>(sink, std::move(image), options).ok());
  return {sink.bytes(), std::move(asked)};
}

// The whole-stream path, which filters in place where the rows fit, the
// path in pieces, and the same in pieces that cut the rows anywhere.
constexpr EncodeOptions kPaths[] = {
    {}, {.whole_stream_budget = 0}, {.whole_stream_budget = 0, .piece_size = 1009}};

void ExpectSameAsKept(const Encoded& kept, const Encoded& handed_over) {
  EXPECT_EQ(handed_over.png, kept.png);
  EXPECT_EQ(handed_over.asked, kept.asked);
}

// The kept image is encoded first, then handed over.
template <class D>
void ExpectHandedOverAsKept(D image, EncodeOptions options = {}) {
  const Encoded kept = EncodeKept(image, options);
  ExpectSameAsKept(kept, EncodeHandedOver(std::move(image), options));
}

Expected<DecodedImage> Decode(const std::vector<uint8_t>& png) {
  test::MemorySource source(png);
  return DecodePng(source);
}

// Every kind and depth, interlaced or not, at the room the decoder leaves.
TEST(EncodeHandedOver, EveryPngSuiteImageEncodesAsWhenKept) {
  for (const std::filesystem::path& path : test::PngSuiteFiles(false)) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> png = test::ReadFile(path);
    for (const EncodeOptions& options : kPaths) {
      Expected<DecodedImage> kept = Decode(png);
      Expected<DecodedImage> handed_over = Decode(png);
      ASSERT_TRUE(kept && handed_over);
      const Encoded expected =
          std::visit([&](const auto& image) { return EncodeKept(image, options); }, *kept);
      const Encoded got = std::visit(
          [&](auto& image) { return EncodeHandedOver(std::move(image), options); }, *handed_over);
      ExpectSameAsKept(expected, got);
    }
  }
}

// The data pass reads every pixel once, row by row, after the opacity scan.
TEST(EncodeHandedOver, ReadsEveryRowInOrderAfterTheScan) {
  constexpr int64_t kWidth = 5, kHeight = 4;
  RGBA8Image image(kWidth, kHeight, {.front = kHeight});
  const Encoded got = EncodeHandedOver(std::move(image), {});
  ASSERT_EQ(got.asked.size(), std::size_t{2 * kWidth * kHeight});
  for (std::size_t i = 0; i < got.asked.size(); ++i) {
    const auto pixel = static_cast<int64_t>(i % (kWidth * kHeight));
    EXPECT_EQ(got.asked[i], std::make_pair(pixel % kWidth, pixel / kWidth)) << i;
  }
}

template <class D>
D RandomImage(int64_t width, int64_t height, PixelRoom room, bool opaque, std::mt19937& rng) {
  D image(width, height, room);
  PixelRows& pixels = image.Pixels();
  for (int64_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < pixels.stride(); ++i)
      pixels.Row(y)[i] = static_cast<uint8_t>(rng());
    if (!opaque) continue;
    // Full alpha: the last byte or two of each pixel.
    const std::size_t alpha = D::kStoredBytesPerPixel / 4;
    for (std::size_t p = 0; p < pixels.stride(); p += D::kStoredBytesPerPixel) {
      for (std::size_t b = 0; b < alpha; ++b)
        pixels.Row(y)[p + D::kStoredBytesPerPixel - 1 - b] = 255;
    }
  }
  return image;
}

// Filtered rows shorter than the stored ones (alpha dropped), as long, and
// longer (an indexed image written as 16-bit truecolour), in memory exactly
// as large as the rows filtered in place need, and in memory one byte short
// of it before the rows or in all.
TEST(EncodeHandedOver, RowsOfEveryWidthEncodeAsWhenKeptAtTheEdgeOfTheRoom) {
  constexpr int64_t kWidth = 37, kHeight = 23;
  constexpr std::size_t kRows = kHeight;
  struct Case {
    std::string name;
    PixelRoom room;
  };
  // The indexed image's filtered rows, 1 + 8 * width bytes (some entries are
  // translucent), gain 1 + 7 * width bytes a row on its stored rows.
  constexpr std::size_t kGain = 1 + 7 * kWidth;
  const Case indexed_cases[] = {
      {"just enough", {(kRows - 1) * kGain, kGain}},
      {"one byte short before", {(kRows - 1) * kGain - 1, kGain + 1}},
      {"one byte short after", {(kRows - 1) * kGain, kGain - 1}},
  };
  std::mt19937 rng(11);
  for (const Case& c : indexed_cases) {
    SCOPED_TRACE("indexed, " + c.name);
    Palette palette;
    for (StraightRGBA8& entry : palette.entries)
      entry = {static_cast<uint8_t>(rng()), 9, 200, static_cast<uint8_t>(rng())};
    palette.length = 256;
    for (const EncodeOptions& options : kPaths) {
      IndexedImage image(kWidth, kHeight, palette, c.room);
      for (int64_t y = 0; y < kHeight; ++y) {
        for (int64_t x = 0; x < kWidth; ++x)
          image.Pixels().Row(y)[x] = static_cast<uint8_t>(rng());
      }
      ExpectHandedOverAsKept(std::move(image), options);
    }
  }
  // As long or shorter: a byte a row after the rows, where only the shorter
  // rows fit as they lie; then a byte a row before them, where both do.
  for (const PixelRoom room : {PixelRoom{0, kRows}, PixelRoom{kRows, 0}}) {
    for (const bool opaque : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "room before " << room.front << ", opaque " << opaque);
      std::mt19937 seeded(5);
      ExpectHandedOverAsKept(
          RandomImage<StraightRGBA8Image>(kWidth, kHeight, room, opaque, seeded));
      ExpectHandedOverAsKept(
          RandomImage<StraightRGBA16Image>(kWidth, kHeight, room, opaque, seeded));
      ExpectHandedOverAsKept(RandomImage<Gray16Image>(kWidth, kHeight, room, false, seeded));
    }
  }
}

// On the path in pieces the memory of the rows read goes back to the system
// as the pieces fill. Over many pages of rows, in pieces of many rows and of
// part of one, the datastream is still the kept image's: no row goes back
// before it is read.
TEST(EncodeHandedOver, RowsGivenBackAsTheyAreReadEncodeAsWhenKept) {
  constexpr int64_t kWidth = 3001, kHeight = 301;
  const auto make = [] {
    std::mt19937 rng(23);
    Palette palette;
    for (StraightRGBA8& entry : palette.entries)
      entry = {static_cast<uint8_t>(rng()), 40, 90, static_cast<uint8_t>(rng() | 1)};
    palette.length = 256;
    IndexedImage image(kWidth, kHeight, palette);
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x)
        image.Pixels().Row(y)[x] = static_cast<uint8_t>((x / 7 + y) % 256);
    }
    return image;
  };
  for (const std::size_t piece : {kPieceSize, std::size_t{20011}}) {
    SCOPED_TRACE(piece);
    ExpectHandedOverAsKept(make(), {.whole_stream_budget = 0, .piece_size = piece});
  }
}

}  // namespace
}  // namespace filter
