// How the decoder reads its input: the sizes it asks for, where it stops,
// and that neither the read sizes nor the split into IDAT chunks nor the
// zlib header's optional fields change what it decodes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "support/decoded_samples.h"
#include "support/deflate_builder.h"
#include "support/error_printer.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"

namespace filter {
namespace {

using test::BitWriter;
using test::Bytes;
using test::HuffmanCode;
using test::PngBuilder;
using test::StoredBlock;
using test::Zlib;
using test::ZlibAround;

// The samples our decoder stores for png, read at most max_read bytes at a
// time; the decode must succeed.
std::vector<uint16_t> Samples(const Bytes& png, std::size_t max_read = SIZE_MAX) {
  const test::DecodedSamples decoded = test::DecodeSamples(png, max_read);
  EXPECT_TRUE(decoded.ok) << decoded.error;
  return decoded.samples;
}

// Decodes png from a source that records the size of every read: the decode
// must succeed having asked for exactly `reads`, in order. The image, if
// any, is returned for further checks.
std::optional<DecodedImage> ExpectReads(const Bytes& png, const std::vector<std::size_t>& reads) {
  test::RecordingSource source(png);
  Expected<DecodedImage> image = DecodePng(source);
  EXPECT_EQ(source.requests, reads);
  if (!image) {
    ADD_FAILURE() << image.error().Text();
    return std::nullopt;
  }
  return std::move(*image);
}

// A greyscale 8 image whose zlib stream is split into two IDAT chunks, the
// first holding its first `first` bytes.
Bytes GreyInTwoIdats(uint32_t width, uint32_t height, const Bytes& zlib, std::size_t first) {
  const auto cut = zlib.begin() + static_cast<std::ptrdiff_t>(first);
  return PngBuilder()
      .Ihdr(width, height, 8, 0)
      .Idat(Bytes(zlib.begin(), cut))
      .Idat(Bytes(cut, zlib.end()))
      .Iend()
      .bytes();
}

// A truecolour 8 image of 40x30 with all five filter types.
Bytes FilteredRgbRows() {
  std::mt19937 random(3);
  Bytes raw;
  for (int y = 0; y < 30; ++y) {
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (int i = 0; i < 120; ++i)
      raw.push_back(static_cast<uint8_t>(random() % 7));
  }
  return raw;
}

TEST(DecodeInput, DataSplitOverManyIdatsWithEmptyOnes) {
  const Bytes z = Zlib(FilteredRgbRows());
  PngBuilder split;
  split.Ihdr(40, 30, 8, 2).Idat(Bytes{});
  for (std::size_t i = 0; i < z.size(); i += 7) {
    split.Idat(Bytes(z.begin() + i, z.begin() + std::min(i + 7, z.size()))).Idat(Bytes{});
  }
  split.Iend();
  const Bytes whole = PngBuilder().Ihdr(40, 30, 8, 2).Idat(z).Iend().bytes();
  EXPECT_EQ(Samples(split.bytes()), Samples(whole));
  EXPECT_EQ(Samples(split.bytes(), 1), Samples(whole));
}

TEST(DecodeInput, StopsRightAfterTheIendCrc) {
  const Bytes png = PngBuilder()
                        .Add("tEXt", Bytes(5000, 'x'))
                        .Ihdr(40, 30, 8, 2)
                        .Idat(Zlib(FilteredRgbRows()))
                        .Idat(Bytes{1, 2, 3})
                        .Iend()
                        .bytes();
  Bytes with_trailer = png;
  with_trailer.insert(with_trailer.end(), {'j', 'u', 'n', 'k'});
  for (std::size_t max_read : {SIZE_MAX, std::size_t{1}, std::size_t{4095}}) {
    test::MemorySource source(with_trailer, max_read);
    ASSERT_TRUE(DecodePng(source).has_value());
    EXPECT_EQ(source.offset(), png.size()) << max_read;
  }
}

// Bytes after the zlib stream that the read-ahead has taken are ignored, the
// same way whatever sizes the reads return.
TEST(DecodeInput, TakenBytesAfterTheStreamDoNotDependOnReadSizes) {
  const Bytes z = Zlib(FilteredRgbRows());
  Bytes data = z;
  data.insert(data.end(), 4096 - z.size() % 4096, 0);
  const Bytes png = PngBuilder().Ihdr(40, 30, 8, 2).Idat(data).Iend().bytes();
  for (std::size_t max_read : {SIZE_MAX, std::size_t{1}, std::size_t{100}}) {
    test::MemorySource source(png, max_read);
    EXPECT_TRUE(DecodePng(source).has_value()) << max_read;
  }
}

// One greyscale row of 3000 pixels whose second and third thousand repeat the
// first, so its DEFLATE data refers back 1000 bytes and more.
Bytes RepeatingRow() {
  std::mt19937 random(11);
  Bytes raw = {0};
  for (int i = 0; i < 1000; ++i)
    raw.push_back(static_cast<uint8_t>(random()));
  for (int i = 0; i < 2000; ++i)
    raw.push_back(raw[1 + i]);
  return raw;
}

TEST(DecodeZlib, TheWindowFieldDoesNotLimitTheWindow) {
  Bytes z = Zlib(RepeatingRow());
  z[0] = 0x08;  // a window of 256 bytes
  z[1] = 0x1D;
  EXPECT_EQ(Samples(PngBuilder().Ihdr(3000, 1, 8, 0).Idat(z).Iend().bytes()),
            Samples(test::SimplePng(3000, 1, 8, 0, RepeatingRow())));
}

TEST(DecodeZlib, TheEmptyPresetDictionaryIsAccepted) {
  const Bytes z = Zlib(RepeatingRow());
  Bytes with_dictionary = {0x78, 0xBB, 0, 0, 0, 1};  // FDICT, Adler-32 of nothing
  with_dictionary.insert(with_dictionary.end(), z.begin() + 2, z.end());
  EXPECT_EQ(Samples(PngBuilder().Ihdr(3000, 1, 8, 0).Idat(with_dictionary).Iend().bytes()),
            Samples(test::SimplePng(3000, 1, 8, 0, RepeatingRow())));
}

// The zlib header, the dictionary identifier and the trailer cut between
// IDAT chunks anywhere: one byte a chunk decodes as the stream whole.
TEST(DecodeZlib, ItsFieldsCutAtEveryByteDecodeAsWhole) {
  const Bytes z = Zlib(FilteredRgbRows());
  Bytes with_dictionary = {0x78, 0xBB, 0, 0, 0, 1};  // FDICT, Adler-32 of nothing
  with_dictionary.insert(with_dictionary.end(), z.begin() + 2, z.end());
  const Bytes whole = PngBuilder().Ihdr(40, 30, 8, 2).Idat(z).Iend().bytes();
  for (const Bytes& stream : {z, with_dictionary}) {
    PngBuilder bytewise;
    bytewise.Ihdr(40, 30, 8, 2);
    for (uint8_t byte : stream)
      bytewise.Idat(Bytes{byte});
    EXPECT_EQ(Samples(bytewise.Iend().bytes()), Samples(whole)) << stream.size();
  }
}

TEST(DecodeReading, AsksForExactSizesAndNeverPastTheCurrentIdat) {
  const Bytes z = Zlib(test::RampRows(100, 60), 0);
  ASSERT_EQ(z.size(), 6071u);  // stored: 2 + 5 + 6060 + 4
  const Bytes png = PngBuilder()
                        .Add("tEXt", Bytes(5000, 't'))
                        .Ihdr(100, 60, 8, 0)
                        .Idat(Bytes(z.begin(), z.begin() + 5000))
                        .Idat(Bytes(z.begin() + 5000, z.end()))
                        .Iend()
                        .bytes();
  const std::vector<std::size_t> reads = {
      8,                // signature
      8, 4096, 904, 4,  // tEXt in pieces
      8, 13,   4,       // IHDR
      8, 4096, 904, 4,  // first IDAT
      8, 1071, 4,       // second IDAT
      8, 4,             // IEND
  };
  ExpectReads(png, reads);
}

// The DEFLATE data ends with the first IDAT, 904 bytes into the read-ahead's
// second piece, in a final block of fixed Huffman codes after a stored one:
// the Adler-32 in the next chunk is read only then.
TEST(DecodeReading, TheAdlerInTheNextChunkIsReadInTurn) {
  const Bytes raw = test::RampRows(4990, 1);
  const Bytes end_of_block =
      test::FixedBlock([](BitWriter&, const HuffmanCode&, const HuffmanCode&) {});
  const Bytes zlib = ZlibAround(test::Concat({StoredBlock(raw, false), end_of_block}), raw);
  ASSERT_EQ(zlib.size() - 4, 5000u);
  const Bytes png = GreyInTwoIdats(4990, 1, zlib, 5000);
  const std::vector<std::size_t> reads = {
      8,                // signature
      8, 13,   4,       // IHDR
      8, 4096, 904, 4,  // the DEFLATE data
      8, 4,    4,       // the Adler-32
      8, 4,             // IEND
  };
  ExpectReads(png, reads);
}

// A stored block that still has 4096 bytes or more to come when the
// read-ahead runs empty is read straight into the rows, as far as the
// chunk goes; a shorter rest comes through the read-ahead.
TEST(DecodeReading, AStoredBlockIsReadStraightIntoTheRows) {
  const Bytes raw = test::RampRows(5000, 4);
  const Bytes zlib = ZlibAround(StoredBlock(raw, true), raw);
  const Bytes png = GreyInTwoIdats(5000, 4, zlib, 12000);
  const std::vector<std::size_t> reads = {
      8,                 // signature
      8, 13,   4,        // IHDR
      8, 4096, 7904, 4,  // the read-ahead, then the rest of the chunk straight
      8, 8011, 4,    4,  // the rest of the block straight, the Adler-32 read ahead
      8, 4,              // IEND
  };
  const std::optional<DecodedImage> image = ExpectReads(png, reads);
  ASSERT_TRUE(image.has_value());
  const PixelRows& pixels = std::get<Gray8Image>(*image).Pixels();
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(pixels.Row(y), raw.data() + y * 5001 + 1, 5000), 0) << y;
}

// A length that a handler rejects is reported before any of the data is read.
TEST(DecodeReading, ALengthErrorReadsNothingOfTheData) {
  const Bytes ihdr = PngBuilder().Ihdr(1, 1, 8, 3).bytes();
  const Bytes plte = PngBuilder(false).Add("PLTE", Bytes{1, 2, 3}).bytes();
  const Bytes data = PngBuilder(false).Idat(Zlib(Bytes{0, 0})).bytes();
  const Bytes filler(100, 0);
  struct Case {
    std::string name;
    Bytes before;
    std::string type;
    uint32_t length;
  } cases[] = {
      {"IHDR", PngBuilder().bytes(), "IHDR", 12},
      {"PLTE", ihdr, "PLTE", 4},
      {"tRNS", test::Concat({ihdr, plte}), "tRNS", 257},
      {"IEND", test::Concat({ihdr, plte, data}), "IEND", 1},
      {"skipped", ihdr, "zzZZ", 2147483648u},
  };
  for (const Case& c : cases) {
    const Bytes png =
        PngBuilder(false).AddRaw(c.before).AddHeader(c.type, c.length).AddRaw(filler).bytes();
    test::MemorySource source(png);
    ASSERT_FALSE(DecodePng(source).has_value()) << c.name;
    EXPECT_EQ(source.offset(), c.before.size() + 8) << c.name;
  }
}

}  // namespace
}  // namespace filter
