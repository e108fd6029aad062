// The compressed stream at the edges of what the inflater is handed: where
// the DEFLATE data and its Adler-32 fall against the 4096-byte read-ahead
// pieces and the IDAT chunks, errors after a full flush, and Huffman code
// sets that no correct stream contains.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "support/deflate_builder.h"
#include "support/error_printer.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"
#include "support/reference_row_filter.h"

namespace filter {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Concat;
using test::Deflate;
using test::HuffmanCode;
using test::kZlibHeader;
using test::PngBuilder;
using test::StoredBlock;
using test::ZlibAround;

// One pipe-like read size besides whole and single bytes.
const std::size_t kReadSizes[] = {SIZE_MAX, 1, 3};

// A greyscale row of width bytes after its filter-type byte 0; small values,
// so that Huffman coding shortens it.
Bytes Row(std::size_t width, unsigned seed) {
  std::mt19937 random(seed);
  Bytes row = {0};
  for (std::size_t i = 0; i < width; ++i)
    row.push_back(static_cast<uint8_t>(random() % 16));
  return row;
}

Bytes Rows(std::size_t width, std::size_t height) {
  Bytes rows;
  for (std::size_t y = 0; y < height; ++y) {
    const Bytes row = Row(width, static_cast<unsigned>(y));
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

// One greyscale row whose zlib stream has its DEFLATE data end exactly
// deflate_end bytes after the start of the stream: a stored block sets the
// length, a fixed-Huffman final block ends it, as most streams end.
struct EndingAt {
  Bytes row;
  Bytes zlib;
};

EndingAt RowEndingAt(std::size_t deflate_end) {
  const Bytes samples = Row(20, 7);
  const Bytes tail(samples.begin() + 1, samples.end());
  const Bytes last_block = Deflate(tail, 6, Z_FIXED, Z_FINISH);
  const std::size_t stored = deflate_end - kZlibHeader.size() - 5 - last_block.size();
  Bytes head(stored, 0x5A);
  head[0] = 0;  // the filter-type byte
  const Bytes row = Concat({head, tail});
  return {row, ZlibAround(Concat({StoredBlock(head, false), last_block}), row)};
}

uint32_t Width(const Bytes& row) {
  return static_cast<uint32_t>(row.size() - 1);
}

// Decodes png with each read size; each must give an image whose one row is
// row, read up to the end of the datastream, or each the error given.
void ExpectOutcome(const Bytes& png, const Bytes& row, const std::optional<Error>& error) {
  for (std::size_t max_read : kReadSizes) {
    test::MemorySource source(png, max_read);
    Expected<DecodedImage> image = DecodePng(source);
    if (error) {
      ASSERT_FALSE(image.has_value()) << "max_read " << max_read;
      EXPECT_EQ(image.error(), *error) << "max_read " << max_read;
      continue;
    }
    ASSERT_TRUE(image.has_value()) << image.error().Text() << ", max_read " << max_read;
    const PixelRows& pixels = std::get<Gray8Image>(*image).Pixels();
    EXPECT_EQ(std::memcmp(pixels.Row(0), row.data() + 1, row.size() - 1), 0);
    EXPECT_EQ(source.offset(), png.size()) << "max_read " << max_read;
  }
}

TEST(InflateBoundaries, StreamEndNearTheEndOfAReadAheadPiece) {
  // deflate_end counts from the start of the IDAT data, where the first piece
  // begins; extra bytes follow the Adler-32 in the same chunk.
  struct Case {
    std::size_t deflate_end;
    std::size_t extra;
    bool too_much;
  } cases[] = {
      {4080, 0, false},
      {4088, 0, false},
      {4089, 0, false},
      {4090, 0, false},
      {4091, 0, false},
      {4092, 0, false},
      {4093, 0, false},
      {4094, 0, false},
      {4095, 0, false},
      {4096, 0, false},
      {4097, 0, false},
      {4100, 0, false},
      {4104, 0, false},
      // Extra bytes the read-ahead has taken are ignored; one more is not.
      {4088, 4, false},
      {4088, 5, true},
      {4093, 4095, false},
      {4093, 4096, true},
      {4100, 4088, false},
      {4100, 4089, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("deflate_end " + std::to_string(c.deflate_end) + ", extra " +
                 std::to_string(c.extra));
    const EndingAt stream = RowEndingAt(c.deflate_end);
    const Bytes png = PngBuilder()
                          .Ihdr(Width(stream.row), 1, 8, 0)
                          .Idat(Concat({stream.zlib, Bytes(c.extra, 0xEE)}))
                          .Iend()
                          .bytes();
    ExpectOutcome(png, stream.row,
                  c.too_much ? std::optional(Error(ErrorKind::kTooMuchPixelData)) : std::nullopt);
  }
}

TEST(InflateBoundaries, ChunkEndsAroundTheEndOfTheDeflateData) {
  // The first IDAT ends `split` bytes after the DEFLATE data, inside it when
  // negative; the rest, with an empty IDAT before it, follows.
  for (std::size_t deflate_end : {std::size_t{60}, std::size_t{4094}, std::size_t{5000}}) {
    for (int split = -9; split <= 4; ++split) {
      SCOPED_TRACE("deflate_end " + std::to_string(deflate_end) + ", split " +
                   std::to_string(split));
      const EndingAt stream = RowEndingAt(deflate_end);
      const auto cut = stream.zlib.begin() + static_cast<std::ptrdiff_t>(deflate_end) + split;
      const Bytes png = PngBuilder()
                            .Ihdr(Width(stream.row), 1, 8, 0)
                            .Idat(Bytes(stream.zlib.begin(), cut))
                            .Idat(Bytes{})
                            .Idat(Bytes(cut, stream.zlib.end()))
                            .Iend()
                            .bytes();
      ExpectOutcome(png, stream.row, std::nullopt);
    }
  }
}

// After a full flush the stream is byte-aligned again, so a fault in the next
// block header lies where it would in the first block: a reserved block type
// one byte in, disagreeing stored lengths five.
TEST(InflateBoundaries, ErrorsAfterAFullFlush) {
  const Bytes reserved_block = {0x07};
  const Bytes bad_stored_lengths = {0x01, 0x05, 0x00, 0x00, 0x00};
  struct Case {
    std::string name;
    std::size_t width, height, flushed_rows;
    Bytes block;
    std::size_t offset_in_block;
    bool rows_complete;
  } cases[] = {
      {"ReservedAfterFirstRow", 100, 3, 1, reserved_block, 1, false},
      {"ReservedAfterLastRow", 100, 3, 3, reserved_block, 1, true},
      {"StoredLengthsAfterLastRow", 100, 3, 3, bad_stored_lengths, 5, true},
      // More than one inflation buffer of rows, so that the last of them
      // are inflated together with the error.
      {"ReservedAfterManyRows", 999, 263, 263, reserved_block, 1, true},
      {"ReservedAfterAllButOneOfManyRows", 999, 263, 262, reserved_block, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes flushed =
        Deflate(Rows(c.width, c.flushed_rows), 6, Z_DEFAULT_STRATEGY, Z_FULL_FLUSH);
    const Error corrupt(ErrorKind::kFlateCorruptInput,
                        {static_cast<int64_t>(flushed.size() + c.offset_in_block)});
    const Bytes png =
        PngBuilder()
            .Ihdr(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), 8, 0)
            .Idat(Concat({kZlibHeader, flushed, c.block}))
            .Iend()
            .bytes();
    for (std::size_t max_read : kReadSizes) {
      test::MemorySource source(png, max_read);
      Expected<DecodedImage> image = DecodePng(source);
      ASSERT_FALSE(image.has_value());
      EXPECT_EQ(image.error(), c.rows_complete ? corrupt.AsEndOfData() : corrupt) << max_read;
    }
  }
}

// A final block with the fixed Huffman codes: literals, then a match of
// length 3 at distance 24577, further back than any output here, then more
// literals.
Bytes FixedBlockWithFarMatch(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  return test::FixedBlock(
      [&](BitWriter& bits, const HuffmanCode& literals, const HuffmanCode& distances) {
        for (uint8_t v : before)
          literals.Put(bits, v);
        test::PutMatch(bits, literals, distances, 3, 24577);
        for (uint8_t v : after)
          literals.Put(bits, v);
      });
}

// The bytes before a fault in Huffman-coded data come out before the error,
// and not one byte more: one byte short of the last row, the rows stay
// short; with the last row complete, the end-of-data check reports it.
TEST(InflateBoundaries, NothingPastAnErrorInHuffmanData) {
  const Bytes rows = Rows(99, 10);
  for (std::size_t before : {rows.size() - 1, rows.size()}) {
    SCOPED_TRACE("bytes before the fault " + std::to_string(before));
    const auto cut = rows.begin() + static_cast<std::ptrdiff_t>(before);
    // A long tail after the fault, as in the middle of a stream.
    const Bytes deflate = FixedBlockWithFarMatch(Bytes(rows.begin(), cut), rows);
    const Bytes png =
        PngBuilder().Ihdr(99, 10, 8, 0).Idat(Concat({kZlibHeader, deflate})).Iend().bytes();
    for (std::size_t max_read : kReadSizes) {
      test::MemorySource source(png, max_read);
      Expected<DecodedImage> image = DecodePng(source);
      ASSERT_FALSE(image.has_value());
      // Where in Huffman-coded data the fault is noticed is the inflater's.
      const Error corrupt(ErrorKind::kFlateCorruptInput, image.error().Detail());
      EXPECT_EQ(image.error(), before < rows.size() ? corrupt : corrupt.AsEndOfData());
    }
  }
}

// A final dynamic block of three zero bytes (a 2 x 1 greyscale image) whose
// code-length code gives 2 bits to the lengths 0, 1, 2 and 18 (those in
// `code_length_symbols`), with the literal 0 one bit, the end of block
// end_bits and one distance code distance_bits.
Bytes ThreeZeros(std::initializer_list<int> code_length_symbols, uint8_t end_bits,
                 uint8_t distance_bits) {
  std::vector<uint8_t> code(19, 0);
  for (int symbol : code_length_symbols)
    code[static_cast<std::size_t>(symbol)] = 2;
  BitWriter bits;
  test::DynamicBlockStart(bits, true, 257, 1, 18, code);
  const HuffmanCode lengths(code);
  lengths.Put(bits, 1);  // the literal 0
  lengths.Put(bits, 18);
  bits.Bits(127, 7);  // 1-138: none
  lengths.Put(bits, 18);
  bits.Bits(106, 7);  // 139-255: none
  lengths.Put(bits, end_bits);
  lengths.Put(bits, distance_bits);
  std::vector<uint8_t> literals(257, 0);
  literals[0] = 1;
  literals[256] = end_bits;
  const HuffmanCode l(literals);
  for (int symbol : {0, 0, 0, 256})
    l.Put(bits, symbol);
  return bits.bytes();
}

// Code sets with unused codes, each a change of one length of a complete
// block.
TEST(InflateBoundaries, IncompleteHuffmanCodesAreCorrupt) {
  const Bytes rows = {0, 0, 0};
  struct Case {
    std::string name;
    Bytes deflate;
    bool complete;
  } cases[] = {
      {"Complete", ThreeZeros({0, 1, 2, 18}, 1, 1), true},
      // The end of block in two bits: half the literal/length codes unused.
      {"LiteralLengths", ThreeZeros({0, 1, 2, 18}, 2, 1), false},
      // The one distance code in two bits.
      {"Distances", ThreeZeros({0, 1, 2, 18}, 1, 2), false},
      // Only the lengths 1 and 18 in the code-length code.
      {"CodeLengths", ThreeZeros({1, 18}, 1, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png =
        PngBuilder().Ihdr(2, 1, 8, 0).Idat(ZlibAround(c.deflate, rows)).Iend().bytes();
    test::MemorySource source(png);
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_EQ(image.has_value(), c.complete);
    if (!c.complete) {
      EXPECT_EQ(image.error().Kind(), ErrorKind::kFlateCorruptInput) << image.error().Text();
    }
  }
}

// The rows of the in-place kinds are inflated into the tail of the image's
// memory and unfiltered forward into place while inflation goes on. Here
// almost every byte is a match reaching the full 32 KiB back, and the
// stream comes in IDAT chunks of 61 bytes, so rows are unfiltered between
// small steps of inflation: an unfiltered row that reached into the window
// would change what later matches copy. Every byte is 0 to 4, so any of
// them may stand as a filter type. Widths below, at and above the window.
TEST(InflateBoundaries, RowsUnfilteredInPlaceStayOutOfTheWindow) {
  for (uint32_t width : {1u, 100u, 32767u, 32768u, 40000u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const uint32_t height = 140000 / (width + 1) + 2;
    const std::size_t size = std::size_t{height} * (width + 1);
    std::mt19937 random(width);
    Bytes filtered(size);
    for (std::size_t i = 0; i < size; ++i) {
      const bool fresh = i < 32768 || random() % 64 == 0;
      filtered[i] = fresh ? static_cast<uint8_t>(random() % 5) : filtered[i - 32768];
    }
    const Bytes deflate = test::FixedBlock(
        [&](BitWriter& bits, const HuffmanCode& literals, const HuffmanCode& distances) {
          for (std::size_t i = 0; i < size;) {
            std::size_t run = 0;
            while (i >= 32768 && run < 258 && i + run < size &&
                   filtered[i + run] == filtered[i + run - 32768])
              ++run;
            if (run >= 3) {
              test::PutMatch(bits, literals, distances, static_cast<int>(run), 32768);
              i += run;
            } else {
              literals.Put(bits, filtered[i++]);
            }
          }
        });
    const Bytes zlib = ZlibAround(deflate, filtered);
    PngBuilder png;
    png.Ihdr(width, height, 8, 0);
    for (std::size_t at = 0; at < zlib.size(); at += 61)
      png.Idat(Bytes(zlib.begin() + static_cast<std::ptrdiff_t>(at),
                     zlib.begin() + static_cast<std::ptrdiff_t>(std::min(at + 61, zlib.size()))));
    png.Iend();

    test::MemorySource source(png.bytes());
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_TRUE(image.has_value()) << image.error().Text();
    const PixelRows& pixels = std::get<Gray8Image>(*image).Pixels();
    Bytes previous(width, 0);
    for (uint32_t y = 0; y < height; ++y) {
      const auto start =
          filtered.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * (width + 1));
      const Bytes row =
          test::ReferenceUnfilter(start[0], 1, Bytes(start + 1, start + 1 + width), previous);
      ASSERT_EQ(std::memcmp(pixels.Row(y), row.data(), width), 0) << "row " << y;
      previous = row;
    }
  }
}

}  // namespace
}  // namespace filter
