// Filtered rows compressed in pieces, where the pieces meet the rows: cuts
// on a filter-type byte, at a row's first sample and inside rows; an image
// of exactly N pieces and one of N pieces and a byte; pieces of one byte.
// zlib, the oracle, and our inflater both inflate every stream to the rows
// the whole-stream path compresses, zlib's record of its blocks shows one
// empty stored block after each piece but the last, and libpng and our
// decoder read the pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "filter/encode/encode_png.h"
#include "support/block_record.h"
#include "support/decoded_samples.h"
#include "support/deflate_builder.h"
#include "support/encode_to_memory.h"
#include "support/inflate_outcome.h"
#include "support/libpng_oracle.h"
#include "support/png_builder.h"
#include "support/png_chunks.h"
#include "support/test_image.h"

namespace filter {
namespace {

// Grey 8: a row is its type byte and kWidth samples.
constexpr int64_t kWidth = 40, kHeight = 8;
constexpr std::size_t kRow = 1 + kWidth;
constexpr std::size_t kStream = kHeight * kRow;

struct PieceCase {
  const char* name;
  std::size_t piece;
};
constexpr PieceCase kCases[] = {
    {"a piece a row, every cut on a filter-type byte", kRow},
    {"exactly four pieces", 2 * kRow},
    {"the first cut at a row's first sample", kRow + 1},
    {"cuts inside rows", 29},
    {"three pieces and a last one of one byte", 109},
    {"pieces of one byte", 1},
    {"one piece", kStream},
    {"one piece, shorter than a piece", 1000},
};
static_assert(3 * 109 + 1 == kStream);

// Smooth grey with noise, so that the rows choose different filters.
test::TestImage<RGBA8> GreyImage(std::vector<uint16_t>& samples) {
  std::mt19937 random(17);
  std::vector<RGBA8> pixels;
  for (int64_t i = 0; i < kWidth * kHeight; ++i) {
    const auto v = static_cast<uint8_t>(i % kWidth * 3 + i / kWidth * 5 + random() % 9);
    pixels.push_back({v, v, v, 255});
    samples.push_back(v);
  }
  return test::TestImage<RGBA8>(Rect{0, 0, kWidth, kHeight}, Gray8Model, std::move(pixels));
}

// A stored block of no bytes starts at bit `start`: three zero header bits,
// then, from the next byte on, the lengths 0 and 0xFFFF.
bool IsEmptyStoredBlock(std::span<const uint8_t> deflate, uint64_t start) {
  if (start / 8 >= deflate.size()) return false;
  // Inside the span, so the byte's index fits a size_t on every machine.
  const auto at = static_cast<std::size_t>(start / 8);
  if (((deflate[at] >> (start % 8)) & 7) != 0) return false;
  const std::size_t lengths = at + static_cast<std::size_t>(start % 8 + 3 + 7) / 8;
  return lengths + 4 <= deflate.size() && deflate[lengths] == 0 && deflate[lengths + 1] == 0 &&
         deflate[lengths + 2] == 0xFF && deflate[lengths + 3] == 0xFF;
}

TEST(EncodeInPieces, EveryCutOfTheRowsInflatesToTheSameRows) {
  std::vector<uint16_t> samples;
  const test::TestImage<RGBA8> image = GreyImage(samples);
  const std::vector<uint8_t> whole = test::EncodeToMemory(image);
  const std::vector<uint8_t> rows =
      test::Inflate(test::ParsePngChunks(whole).IdatStream(), kStream);
  ASSERT_EQ(rows.size(), kStream);
  for (const PieceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png =
        test::EncodeToMemory(image, {.whole_stream_budget = 0, .piece_size = c.piece});
    const test::PngChunks chunks = test::ParsePngChunks(png);
    ASSERT_TRUE(chunks.ok);
    const std::vector<uint8_t> stream = chunks.IdatStream();
    ASSERT_GT(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_TRUE(test::Inflate(stream, kStream) == rows);

    const std::span<const uint8_t> deflate(stream.data() + 2, stream.size() - 6);
    const test::InflateOutcome ours =
        test::InflateWithOurs(deflate, kStream + 1, [] { return SIZE_MAX; });
    EXPECT_EQ(ours.end, test::InflateOutcome::End::kEnded);
    EXPECT_EQ(ours.consumed, deflate.size());
    EXPECT_TRUE(ours.output == rows);
    EXPECT_TRUE(
        std::equal(stream.end() - 4, stream.end(), test::Big32(test::Adler32(rows)).begin()));

    const std::optional<test::BlockRecord> blocks = test::BlocksByZlib(deflate);
    ASSERT_TRUE(blocks.has_value());
    std::size_t joins = 0;
    for (uint64_t start : blocks->starts)
      joins += IsEmptyStoredBlock(deflate, start);
    EXPECT_EQ(joins, (kStream + c.piece - 1) / c.piece - 1);
    // One piece is the whole stream.
    EXPECT_EQ(png == whole, c.piece >= kStream);

    const test::LibpngImage libpng = test::LibpngReadRaw(png);
    ASSERT_TRUE(libpng.ok) << libpng.error;
    EXPECT_TRUE(libpng.samples == samples);
    const test::DecodedSamples decoded = test::DecodeSamples(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.samples == samples);
  }
}

}  // namespace
}  // namespace filter
