// Malformed and unsupported datastreams, each with the exact text it must
// fail with.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "filter/decode/decode_png.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"
#include "support/sanitizer.h"

namespace filter {
namespace {

using test::Bytes;
using test::Concat;
using test::IhdrData;
using test::PngBuilder;
using test::Zlib;

const std::string kFormat = "png: invalid format: ";
const std::string kUnsupported = "png: unsupported feature: ";

Bytes Big32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

uint32_t Adler(const Bytes& data) {
  return static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

// A DEFLATE stored block holding data.
Bytes Stored(const Bytes& data, bool final) {
  const auto n = static_cast<uint16_t>(data.size());
  const auto inverse = static_cast<uint16_t>(~n);
  return Concat(
      {{static_cast<uint8_t>(final ? 1 : 0), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
        static_cast<uint8_t>(inverse), static_cast<uint8_t>(inverse >> 8)},
       data});
}

const Bytes kZlibHeader = {0x78, 0x9C};
// A DEFLATE block header byte for a final block of the reserved type 3.
const Bytes kReservedBlock = {0x07};

// Two greyscale-8 rows of 3 pixels with filter type None.
const Bytes kRows = {0, 10, 20, 30, 0, 40, 50, 60};
const Bytes kOneRow = {0, 10, 20, 30};

Bytes Grey3x2(const Bytes& idat_data) {
  return PngBuilder().Ihdr(3, 2, 8, 0).Idat(idat_data).Iend().bytes();
}

// PngBuilder up to and including a greyscale 3x2 IHDR.
PngBuilder Grey3x2Header() {
  PngBuilder b;
  b.Ihdr(3, 2, 8, 0);
  return b;
}

Bytes WithIhdr(const Bytes& ihdr_data) {
  return PngBuilder().Add("IHDR", ihdr_data).Idat(Zlib(kRows)).Iend().bytes();
}

struct BadInput {
  std::string defect;
  std::function<Bytes()> make;
  std::string error;
};

const Bytes kSignature = PngBuilder().bytes();
const Bytes kZlibRows = Zlib(kRows);
const Bytes kValid = Grey3x2(kZlibRows);

std::vector<BadInput> BadInputs() {
  return {
      // Truncations.
      {"EmptyInput", [] { return Bytes{}; }, "unexpected EOF"},
      {"SevenBytesThatDiffer", [] { return Bytes{1, 2, 3, 4, 5, 6, 7}; }, "unexpected EOF"},
      {"EightBytesThatDiffer", [] { return Bytes{137, 80, 78, 71, 13, 10, 26, 0}; },
       kFormat + "not a PNG file"},
      {"SignatureOnly", [] { return kSignature; }, "unexpected EOF"},
      {"CutInChunkHeader", [] { return Bytes(kValid.begin(), kValid.begin() + 12); },
       "unexpected EOF"},
      {"CutInIhdrData", [] { return Bytes(kValid.begin(), kValid.begin() + 20); },
       "unexpected EOF"},
      {"CutInIhdrCrc", [] { return Bytes(kValid.begin(), kValid.begin() + 31); }, "unexpected EOF"},
      {"NoIend", [] { return Bytes(kValid.begin(), kValid.end() - 12); }, "unexpected EOF"},
      {"CutInIendCrc", [] { return Bytes(kValid.begin(), kValid.end() - 1); }, "unexpected EOF"},
      {"CutInLastIdatCrc", [] { return Bytes(kValid.begin(), kValid.end() - 14); },
       "unexpected EOF"},
      {"CutInZlibHeader", [] { return Grey3x2Header().Idat(Bytes{0x78}).bytes(); },
       "unexpected EOF"},
      {"CutInRows",
       [] {
         const Bytes b = Grey3x2Header().Idat(Zlib(kRows, 0)).bytes();
         return Bytes(b.begin(), b.end() - 12);
       },
       kFormat + "not enough pixel data"},
      {"CutBeforeAdler",
       [] {
         const Bytes z = Zlib(kRows, 0);
         return Grey3x2Header()
             .AddHeader("IDAT", 100)
             .AddRaw(Bytes(z.begin(), z.end() - 4))
             .bytes();
       },
       kFormat + "unexpected EOF"},
      // Skipped chunks.
      {"HugeCriticalChunkBeforeIhdr",
       [] { return PngBuilder().AddHeader("ABCD", 2147483648u).bytes(); },
       kFormat + "Bad chunk length: 2147483648"},
      {"HugeTextChunkAfterData",
       [] {
         return PngBuilder()
             .Ihdr(3, 2, 8, 0)
             .Idat(Zlib(kRows))
             .AddHeader("tEXt", 4294967295u)
             .bytes();
       },
       kFormat + "Bad chunk length: 4294967295"},
      {"SkippedChunkBadCrc",
       [] { return PngBuilder().AddWithBadCrc("tEXt", Bytes(5000, 'a')).bytes(); },
       kFormat + "invalid checksum"},
      {"SkippedChunkCut",
       [] { return PngBuilder().AddHeader("tEXt", 5000).AddRaw(Bytes(4999, 'a')).bytes(); },
       "unexpected EOF"},
      // IHDR, its checks in order.
      {"IhdrLength12", [] { return PngBuilder().Add("IHDR", Bytes(12, 0)).bytes(); },
       kFormat + "bad IHDR length"},
      {"IhdrLength0BeforeData", [] { return PngBuilder().AddHeader("IHDR", 0).bytes(); },
       kFormat + "bad IHDR length"},
      {"CompressionMethod1", [] { return WithIhdr(IhdrData(3, 2, 8, 0, 0, 1)); },
       kUnsupported + "compression method"},
      {"CompressionBeforeFilterAndInterlace",
       [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2, 1, 1)); }, kUnsupported + "compression method"},
      {"FilterMethod1", [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2, 0, 1)); },
       kUnsupported + "filter method"},
      {"InterlaceMethod2", [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2)); },
       kFormat + "invalid interlace method"},
      {"WidthZeroWithBadCrc",
       [] { return PngBuilder().AddWithBadCrc("IHDR", IhdrData(0, 2, 8, 0)).bytes(); },
       kFormat + "non-positive dimension"},
      {"HeightZero", [] { return WithIhdr(IhdrData(3, 0, 8, 0)); },
       kFormat + "non-positive dimension"},
      {"WidthTwoToThe31", [] { return WithIhdr(IhdrData(2147483648u, 1, 8, 0)); },
       kFormat + "non-positive dimension"},
      {"DimensionBeforeDepth", [] { return WithIhdr(IhdrData(3, 0, 3, 0)); },
       kFormat + "non-positive dimension"},
      {"TwoToThe60Pixels", [] { return WithIhdr(IhdrData(1073741824u, 1073741824u, 3, 0)); },
       kUnsupported + "dimension overflow"},
      {"JustBelowTwoToThe60Pixels",
       [] { return WithIhdr(IhdrData(1073741823u, 1073741823u, 3, 0)); },
       kUnsupported + "bit depth 3, color type 0"},
      {"Depth16Indexed", [] { return WithIhdr(IhdrData(3, 2, 16, 3)); },
       kUnsupported + "bit depth 16, color type 3"},
      {"ColorType1", [] { return WithIhdr(IhdrData(3, 2, 8, 1)); },
       kUnsupported + "bit depth 8, color type 1"},
      {"Depth4Truecolour", [] { return WithIhdr(IhdrData(3, 2, 4, 2)); },
       kUnsupported + "bit depth 4, color type 2"},
      {"Depth2GreyAlpha", [] { return WithIhdr(IhdrData(3, 2, 2, 4)); },
       kUnsupported + "bit depth 2, color type 4"},
      {"Depth255ColorType255", [] { return WithIhdr(IhdrData(3, 2, 255, 255)); },
       kUnsupported + "bit depth 255, color type 255"},
      {"IhdrBadCrc",
       [] { return PngBuilder().AddWithBadCrc("IHDR", IhdrData(3, 2, 8, 0)).bytes(); },
       kFormat + "invalid checksum"},
      // The order table.
      {"SecondIhdr", [] { return Grey3x2Header().Ihdr(3, 2, 8, 0).bytes(); },
       kFormat + "chunk out of order"},
      {"IdatBeforeIhdr", [] { return PngBuilder().Idat(Zlib(kRows)).bytes(); },
       kFormat + "chunk out of order"},
      {"PlteBeforeIhdr", [] { return PngBuilder().Add("PLTE", Bytes(3, 0)).bytes(); },
       kFormat + "chunk out of order"},
      {"TrnsBeforeIhdr", [] { return PngBuilder().Add("tRNS", Bytes(2, 0)).bytes(); },
       kFormat + "chunk out of order"},
      {"IendBeforeIdat", [] { return Grey3x2Header().Iend().bytes(); },
       kFormat + "chunk out of order"},
      {"IndexedWithoutPlte",
       [] {
         return PngBuilder().Ihdr(1, 1, 8, 3).Idat(Zlib(Bytes{0, 0})).Iend().bytes();
       },
       kFormat + "chunk out of order"},
      {"IndexedTrnsBeforePlte",
       [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("tRNS", Bytes{0}).bytes(); },
       kFormat + "chunk out of order"},
      {"SecondPlte",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 3)
             .Add("PLTE", Bytes(3, 0))
             .Add("PLTE", Bytes(3, 0))
             .bytes();
       },
       kFormat + "chunk out of order"},
      {"PlteAfterTrns",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 2)
             .Add("tRNS", Bytes(6, 0))
             .Add("PLTE", Bytes(3, 0))
             .bytes();
       },
       kFormat + "chunk out of order"},
      {"SecondTrns",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 0)
             .Add("tRNS", Bytes(2, 0))
             .Add("tRNS", Bytes(2, 0))
             .bytes();
       },
       kFormat + "chunk out of order"},
      {"TrnsAfterPlteInTruecolourAlpha",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 6)
             .Add("PLTE", Bytes(3, 0))
             .Add("tRNS", Bytes(6, 0))
             .bytes();
       },
       kFormat + "chunk out of order"},
      {"PlteAfterIdat",
       [] { return Grey3x2Header().Idat(Zlib(kRows)).Add("PLTE", Bytes(3, 0)).bytes(); },
       kFormat + "chunk out of order"},
      // PLTE.
      {"PlteOfThreeEntriesAtDepth1",
       [] { return PngBuilder().Ihdr(1, 1, 1, 3).Add("PLTE", Bytes(9, 0)).bytes(); },
       kFormat + "bad PLTE length"},
      {"PlteLength4", [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("PLTE", Bytes(4, 0)).bytes(); },
       kFormat + "bad PLTE length"},
      {"PlteEmpty", [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("PLTE").bytes(); },
       kFormat + "bad PLTE length"},
      {"Plte257EntriesInTruecolour",
       [] { return PngBuilder().Ihdr(1, 1, 8, 2).AddHeader("PLTE", 771).bytes(); },
       kFormat + "bad PLTE length"},
      {"PlteInGreyscale",
       [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddWithBadCrc("PLTE", Bytes(3, 0)).bytes(); },
       kFormat + "PLTE, color type mismatch"},
      {"PlteLengthBeforeColorType",
       [] { return PngBuilder().Ihdr(1, 1, 8, 4).Add("PLTE", Bytes(4, 0)).bytes(); },
       kFormat + "bad PLTE length"},
      {"IgnoredPlteBadCrc",
       [] { return PngBuilder().Ihdr(1, 1, 8, 2).AddWithBadCrc("PLTE", Bytes(3, 0)).bytes(); },
       kFormat + "invalid checksum"},
      // tRNS.
      {"GreyTrnsLength6", [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddHeader("tRNS", 6).bytes(); },
       kFormat + "bad tRNS length"},
      {"TruecolourTrnsLength2",
       [] { return PngBuilder().Ihdr(1, 1, 16, 2).AddHeader("tRNS", 2).bytes(); },
       kFormat + "bad tRNS length"},
      {"IndexedTrnsLength257",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 3)
             .Add("PLTE", Bytes(3, 0))
             .AddHeader("tRNS", 257)
             .bytes();
       },
       kFormat + "bad tRNS length"},
      {"TrnsInGreyAlpha", [] { return PngBuilder().Ihdr(1, 1, 8, 4).AddHeader("tRNS", 2).bytes(); },
       kFormat + "tRNS, color type mismatch"},
      {"TrnsInTruecolourAlpha",
       [] { return PngBuilder().Ihdr(1, 1, 16, 6).AddHeader("tRNS", 6).bytes(); },
       kFormat + "tRNS, color type mismatch"},
      {"TrnsBadCrc",
       [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddWithBadCrc("tRNS", Bytes(2, 0)).bytes(); },
       kFormat + "invalid checksum"},
      // The zlib header.
      {"ZlibHeader789D",
       [] {
         return Grey3x2(Concat({{0x78, 0x9D}, Bytes(kZlibRows.begin() + 2, kZlibRows.end())}));
       },
       "zlib: invalid header"},
      {"ZlibMethod7",
       [] {
         return Grey3x2(Bytes{0x77, 0x01});
       },
       "zlib: invalid header"},
      {"ZlibWindow8",
       [] {
         return Grey3x2(Bytes{0x88, 0x1C});
       },
       "zlib: invalid header"},
      {"ZlibDictionary2",
       [] {
         return Grey3x2(
             Concat({{0x78, 0xBB}, Big32(2), Bytes(kZlibRows.begin() + 2, kZlibRows.end())}));
       },
       "zlib: invalid dictionary"},
      {"EmptyIdatThenIend", [] { return Grey3x2(Bytes{}); }, kFormat + "not enough pixel data"},
      // DEFLATE errors before the last row keep their own text.
      {"ReservedBlockType",
       [] {
         return Grey3x2(Concat({kZlibHeader, kReservedBlock}));
       },
       "flate: corrupt input before offset 1"},
      {"StoredLengthsDisagree",
       [] {
         return Grey3x2(Concat({kZlibHeader, {0x01, 0x05, 0x00, 0x00, 0x00}}));
       },
       "flate: corrupt input before offset 5"},
      {"ReservedBlockAfterDictionary",
       [] {
         return Grey3x2(Concat({{0x78, 0xBB}, Big32(1), kReservedBlock}));
       },
       "flate: corrupt input before offset 5"},
      {"CorruptAfterFirstRow",
       [] {
         return Grey3x2(Concat({kZlibHeader, Stored(kOneRow, false), kReservedBlock}));
       },
       "flate: corrupt input before offset 10"},
      // Rows.
      {"ZlibEndsBeforeLastRow", [] { return Grey3x2(Zlib(kOneRow)); },
       kFormat + "not enough pixel data"},
      {"BadAdlerBeforeLastRow",
       [] {
         return Grey3x2(Concat({kZlibHeader, Stored(kOneRow, true), Big32(Adler(kOneRow) + 1)}));
       },
       "zlib: invalid checksum"},
      {"FilterType5",
       [] {
         return Grey3x2(Zlib(Bytes{0, 1, 2, 3, 5, 1, 2, 3}));
       },
       kFormat + "bad filter type"},
      {"TextBetweenIdats",
       [] {
         const Bytes z = Zlib(kRows, 0);
         return Grey3x2Header()
             .Idat(Bytes(z.begin(), z.begin() + 8))
             .Add("tEXt", Bytes{'a', 0, 'b'})
             .Idat(Bytes(z.begin() + 8, z.end()))
             .Iend()
             .bytes();
       },
       kFormat + "not enough pixel data"},
      {"BadCrcOfFirstOfTwoIdats",
       [] {
         const Bytes z = Zlib(kRows, 0);
         return Grey3x2Header()
             .AddWithBadCrc("IDAT", Bytes(z.begin(), z.begin() + 8))
             .Idat(Bytes(z.begin() + 8, z.end()))
             .Iend()
             .bytes();
       },
       kFormat + "invalid checksum"},
      // The end of the data.
      {"ExtraRow",
       [] {
         return Grey3x2(Zlib(Concat({kRows, kOneRow})));
       },
       kFormat + "too much pixel data"},
      {"OneExtraByte",
       [] {
         return Grey3x2(Zlib(Concat({kRows, {0}})));
       },
       kFormat + "too much pixel data"},
      {"BadAdler",
       [] {
         return Grey3x2(Concat({kZlibHeader, Stored(kRows, true), Big32(Adler(kRows) ^ 1)}));
       },
       kFormat + "zlib: invalid checksum"},
      {"NoAdlerThenIend",
       [] {
         return Grey3x2(Concat({kZlibHeader, Stored(kRows, true)}));
       },
       kFormat + kFormat + "not enough pixel data"},
      {"CorruptAfterLastRow",
       [] {
         return Grey3x2(Concat({kZlibHeader, Stored(kRows, false), kReservedBlock}));
       },
       kFormat + "flate: corrupt input before offset 14"},
      {"UntakenBytesAfterStream",
       [] {
         return Grey3x2(Concat({kZlibRows, Bytes(5000, 0)}));
       },
       kFormat + "too much pixel data"},
      {"UntakenChunkAfterStreamEndsInChunk",
       [] {
         return Grey3x2Header()
             .Idat(Concat({kZlibRows, Bytes(4096 - kZlibRows.size() + 1, 0)}))
             .bytes();
       },
       kFormat + "too much pixel data"},
      {"LastIdatBadCrc",
       [] { return Grey3x2Header().AddWithBadCrc("IDAT", kZlibRows).Iend().bytes(); },
       kFormat + "invalid checksum"},
      {"LaterIdatBadCrc",
       [] {
         return Grey3x2Header().Idat(kZlibRows).AddWithBadCrc("IDAT", Bytes{1, 2}).Iend().bytes();
       },
       kFormat + "invalid checksum"},
      // IEND.
      {"IendLength1", [] { return Grey3x2Header().Idat(kZlibRows).Add("IEND", Bytes{0}).bytes(); },
       kFormat + "bad IEND length"},
      {"IendBadCrc", [] { return Grey3x2Header().Idat(kZlibRows).AddWithBadCrc("IEND").bytes(); },
       kFormat + "invalid checksum"},
  };
}

void PrintTo(const BadInput& input, std::ostream* os) {
  *os << input.defect;
}

class DecodeBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DecodeBadInput, FailsWithItsText) {
  const Bytes input = GetParam().make();
  for (std::size_t max_read : {SIZE_MAX, std::size_t{1}}) {
    test::MemorySource source(input, max_read);
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_FALSE(image.has_value()) << "max_read " << max_read;
    EXPECT_EQ(image.error().Text(), GetParam().error) << "max_read " << max_read;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeBadInput, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return info.param.defect; });

TEST(DecodeBadInput, BaseOfTheTableDecodes) {
  test::MemorySource source(kValid);
  EXPECT_TRUE(DecodePng(source).has_value());
}

// A source that fails after delivering a prefix of its data.
class FailingSource : public ByteSource {
 public:
  FailingSource(Bytes data) : data_(std::move(data)) {}
  Expected<std::size_t> Read(std::span<uint8_t> buffer) override {
    if (offset_ == data_.size()) {
      ++reads_after_failure_;
      return Error("read /dev/stdin: Input/output error");
    }
    const std::size_t n = std::min(buffer.size(), data_.size() - offset_);
    std::copy_n(data_.begin() + offset_, n, buffer.begin());
    offset_ += n;
    return n;
  }
  int reads_after_failure_ = 0;

 private:
  Bytes data_;
  std::size_t offset_ = 0;
};

TEST(DecodeReadFailure, KeepsItsTextExceptAtTheEndOfData) {
  const Bytes stored = Grey3x2Header()
                           .AddHeader("IDAT", 100)
                           .AddRaw(Concat({kZlibHeader, Stored(kRows, true)}))
                           .bytes();
  struct Case {
    std::size_t keep;
    std::string error;
  } cases[] = {
      {5, "read /dev/stdin: Input/output error"},
      {33 + 8 + 2 + 5 + 2, "read /dev/stdin: Input/output error"},
      {stored.size(), kFormat + "read /dev/stdin: Input/output error"},
  };
  for (const Case& c : cases) {
    FailingSource source(Bytes(stored.begin(), stored.begin() + c.keep));
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().Text(), c.error) << c.keep;
    EXPECT_EQ(source.reads_after_failure_, 1) << "nothing is read after an error";
  }
}

using test::kAddressSanitizer;

// 1073741823 x 1073741823 pixels of 8 bytes: far more than any memory.
PngBuilder HugeImageHeader() {
  PngBuilder b;
  b.Ihdr(1073741823u, 1073741823u, 16, 6);
  return b;
}

TEST(DecodeMemory, AnErrorBeforeTheImageIsMadeWinsOverItsSize) {
  const Bytes png = HugeImageHeader().Idat(Bytes{0x78, 0x9D}).bytes();
  test::MemorySource source(png);
  Expected<DecodedImage> image = DecodePng(source);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().Text(), "zlib: invalid header");
}

TEST(DecodeMemory, AnImageTooLargeForMemoryThrowsBadAlloc) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer aborts on such a request";
  const Bytes png = HugeImageHeader().Idat(kZlibRows).bytes();
  test::MemorySource source(png);
  EXPECT_THROW((void)DecodePng(source), std::bad_alloc);
}

}  // namespace
}  // namespace filter
