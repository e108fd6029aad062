// Malformed and unsupported datastreams, each with the error it must fail
// with.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "filter/decode/decode_png.h"
#include "filter/png/chunk_types.h"
#include "support/deflate_builder.h"
#include "support/error_printer.h"
#include "support/memory_stream.h"
#include "support/png_builder.h"
#include "support/png_chunks.h"
#include "support/sanitizer.h"

namespace filter {
namespace {

using test::Adler32;
using test::Big32;
using test::Bytes;
using test::Concat;
using test::IhdrData;
using test::kZlibHeader;
using test::PngBuilder;
using test::StoredBlock;
using test::Zlib;
using enum ErrorKind;

// A bad CRC names its chunk's type, for the hint.
Error BadCrcOf(const char (&type)[5]) {
  return Error(kInvalidChecksum, {.chunk_type = ChunkType(type)});
}

// A DEFLATE block header byte for a final block of the reserved type 3.
const Bytes kReservedBlock = {0x07};

// Two greyscale-8 rows of 3 pixels with filter type None.
const Bytes kRows = {0, 10, 20, 30, 0, 40, 50, 60};
// The first row of kRows by itself, filter byte included. It serves as half of the data a 3x2
// image needs, or as one row too many after kRows.
const Bytes kOneRow = {0, 10, 20, 30};

// The IDAT data goes in as given, zlib framing included, so a case can break the stream while the
// chunks around it stay well formed.
Bytes Grey3x2(const Bytes& idat_data) {
  return PngBuilder().Ihdr(3, 2, 8, 0).Idat(idat_data).Iend().bytes();
}

// PngBuilder up to and including a greyscale 3x2 IHDR.
PngBuilder Grey3x2Header() {
  PngBuilder b;
  b.Ihdr(3, 2, 8, 0);
  return b;
}

// The IDAT holds kRows whatever the IHDR says, and that fits 3x2 at depth 8 alone. An IHDR passed
// here has to be refused before the pixel data matters.
Bytes WithIhdr(const Bytes& ihdr_data) {
  return PngBuilder().Add("IHDR", ihdr_data).Idat(Zlib(kRows)).Iend().bytes();
}

// One row of the table. The defect is also the test's name and the key by which the byte-wise test
// picks its cases; the input is built when make is called, not when the table is.
struct BadInput {
  std::string defect;
  std::function<Bytes()> make;
  Error error;
};

const Bytes kSignature = PngBuilder().bytes();
// These constants are built at start-up in the order they are written, and kValid needs kZlibRows,
// which needs kRows, so they must not be reordered.
const Bytes kZlibRows = Zlib(kRows);
// The truncation cases count bytes in this layout: 8 of signature, then IHDR with 8 of length and
// type, 13 of data and 4 of CRC. Keeping 20 bytes therefore stops 4 into the IHDR data, and 31
// stops 2 into its CRC. From the end, IEND takes 12 bytes, so dropping 14 leaves the IDAT CRC two
// bytes short.
const Bytes kValid = Grey3x2(kZlibRows);

// Where AddHeader ends an input, just a length and a type are there to read. An expected error
// other than kUnexpectedEof then shows that the chunk is refused before its data is read: a PLTE
// of 771 bytes, 257 entries, fails with nothing behind it. Where an input has two faults, the
// expected error fixes which check comes first.
std::vector<BadInput> BadInputs() {
  return {
      // Truncations.
      {"EmptyInput", [] { return Bytes{}; }, Error(kUnexpectedEof)},
      {"SevenBytesThatDiffer", [] { return Bytes{1, 2, 3, 4, 5, 6, 7}; }, Error(kUnexpectedEof)},
      {"EightBytesThatDiffer", [] { return Bytes{137, 80, 78, 71, 13, 10, 26, 0}; },
       Error(kNotPng)},
      {"SignatureOnly", [] { return kSignature; }, Error(kUnexpectedEof)},
      {"CutInChunkHeader", [] { return Bytes(kValid.begin(), kValid.begin() + 12); },
       Error(kUnexpectedEof)},
      {"CutInIhdrData", [] { return Bytes(kValid.begin(), kValid.begin() + 20); },
       Error(kUnexpectedEof)},
      {"CutInIhdrCrc", [] { return Bytes(kValid.begin(), kValid.begin() + 31); },
       Error(kUnexpectedEof)},
      {"NoIend", [] { return Bytes(kValid.begin(), kValid.end() - 12); }, Error(kUnexpectedEof)},
      {"CutInIendCrc", [] { return Bytes(kValid.begin(), kValid.end() - 1); },
       Error(kUnexpectedEof)},
      {"CutInLastIdatCrc", [] { return Bytes(kValid.begin(), kValid.end() - 14); },
       Error(kUnexpectedEof)},
      {"CutInZlibHeader", [] { return Grey3x2Header().Idat(Bytes{0x78}).bytes(); },
       Error(kUnexpectedEof)},
      {"CutInRows",
       [] {
         // The 12 bytes dropped below are the chunk's CRC, the Adler-32 and the last 4 bytes of
         // the DEFLATE data. Input that runs out inside the rows counts as missing pixels, unlike
         // a cut in the zlib header, which stays kUnexpectedEof.
         const Bytes b = Grey3x2Header().Idat(Zlib(kRows, 0)).bytes();
         return Bytes(b.begin(), b.end() - 12);
       },
       Error(kNotEnoughPixelData)},
      {"CutBeforeAdler",
       [] {
         const Bytes z = Zlib(kRows, 0);
         // The header promises 100 bytes, so the input ends inside the chunk while the Adler-32 is
         // still wanted. The rows are complete by then, which makes this an error of the
         // end-of-data check.
         return Grey3x2Header()
             .AddHeader("IDAT", 100)
             .AddRaw(Bytes(z.begin(), z.end() - 4))
             .bytes();
       },
       Error(kUnexpectedEof).AsEndOfData()},
      // Skipped chunks.
      {"HugeCriticalChunkBeforeIhdr",
       [] { return PngBuilder().AddHeader("ABCD", 2147483648u).bytes(); },
       Error(kBadChunkLength, {2147483648})},
      {"HugeTextChunkAfterData",
       [] {
         // The length is above the PNG limit of 2147483647 and has to be refused although tEXt is
         // otherwise skipped. Were it accepted, the missing data would give kUnexpectedEof
         // instead.
         return PngBuilder()
             .Ihdr(3, 2, 8, 0)
             .Idat(Zlib(kRows))
             .AddHeader("tEXt", 4294967295u)
             .bytes();
       },
       Error(kBadChunkLength, {4294967295})},
      {"SkippedChunkBadCrc",
       [] { return PngBuilder().AddWithBadCrc("tEXt", Bytes(5000, 'a')).bytes(); },
       BadCrcOf("tEXt")},
      {"SkippedChunkCut",
       [] { return PngBuilder().AddHeader("tEXt", 5000).AddRaw(Bytes(4999, 'a')).bytes(); },
       Error(kUnexpectedEof)},
      // IHDR, its checks in order.
      {"IhdrLength12", [] { return PngBuilder().Add("IHDR", Bytes(12, 0)).bytes(); },
       Error(kBadIhdrLength)},
      {"IhdrLength0BeforeData", [] { return PngBuilder().AddHeader("IHDR", 0).bytes(); },
       Error(kBadIhdrLength)},
      {"CompressionMethod1", [] { return WithIhdr(IhdrData(3, 2, 8, 0, 0, 1)); },
       Error(kCompressionMethod)},
      {"CompressionBeforeFilterAndInterlace",
       [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2, 1, 1)); }, Error(kCompressionMethod)},
      {"FilterMethod1", [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2, 0, 1)); },
       Error(kFilterMethod)},
      {"InterlaceMethod2", [] { return WithIhdr(IhdrData(0, 2, 7, 0, 2)); },
       Error(kInvalidInterlaceMethod)},
      {"WidthZeroWithBadCrc",
       [] { return PngBuilder().AddWithBadCrc("IHDR", IhdrData(0, 2, 8, 0)).bytes(); },
       Error(kNonPositiveDimension)},
      {"HeightZero", [] { return WithIhdr(IhdrData(3, 0, 8, 0)); }, Error(kNonPositiveDimension)},
      {"WidthTwoToThe31", [] { return WithIhdr(IhdrData(2147483648u, 1, 8, 0)); },
       Error(kNonPositiveDimension)},
      {"DimensionBeforeDepth", [] { return WithIhdr(IhdrData(3, 0, 3, 0)); },
       Error(kNonPositiveDimension)},
      {"TwoToThe60Pixels", [] { return WithIhdr(IhdrData(1073741824u, 1073741824u, 3, 0)); },
       Error(kDimensionOverflow)},
      {"JustBelowTwoToThe60Pixels",
       [] { return WithIhdr(IhdrData(1073741823u, 1073741823u, 3, 0)); },
       Error(kBitDepthColorType, {3, 0})},
      {"Depth16Indexed", [] { return WithIhdr(IhdrData(3, 2, 16, 3)); },
       Error(kBitDepthColorType, {16, 3})},
      {"ColorType1", [] { return WithIhdr(IhdrData(3, 2, 8, 1)); },
       Error(kBitDepthColorType, {8, 1})},
      {"Depth4Truecolour", [] { return WithIhdr(IhdrData(3, 2, 4, 2)); },
       Error(kBitDepthColorType, {4, 2})},
      {"Depth2GreyAlpha", [] { return WithIhdr(IhdrData(3, 2, 2, 4)); },
       Error(kBitDepthColorType, {2, 4})},
      {"Depth255ColorType255", [] { return WithIhdr(IhdrData(3, 2, 255, 255)); },
       Error(kBitDepthColorType, {255, 255})},
      {"IhdrBadCrc",
       [] { return PngBuilder().AddWithBadCrc("IHDR", IhdrData(3, 2, 8, 0)).bytes(); },
       BadCrcOf("IHDR")},
      // The order table.
      {"SecondIhdr", [] { return Grey3x2Header().Ihdr(3, 2, 8, 0).bytes(); },
       Error(kChunkOutOfOrder)},
      {"IdatBeforeIhdr", [] { return PngBuilder().Idat(Zlib(kRows)).bytes(); },
       Error(kChunkOutOfOrder)},
      {"PlteBeforeIhdr", [] { return PngBuilder().Add("PLTE", Bytes(3, 0)).bytes(); },
       Error(kChunkOutOfOrder)},
      {"TrnsBeforeIhdr", [] { return PngBuilder().Add("tRNS", Bytes(2, 0)).bytes(); },
       Error(kChunkOutOfOrder)},
      {"IendBeforeIdat", [] { return Grey3x2Header().Iend().bytes(); }, Error(kChunkOutOfOrder)},
      {"IndexedWithoutPlte",
       [] {
         // The row is a filter byte and one index, which is complete data for 1x1, so the absent
         // PLTE is the one thing wrong.
         return PngBuilder().Ihdr(1, 1, 8, 3).Idat(Zlib(Bytes{0, 0})).Iend().bytes();
       },
       Error(kChunkOutOfOrder)},
      {"IndexedTrnsBeforePlte",
       [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("tRNS", Bytes{0}).bytes(); },
       Error(kChunkOutOfOrder)},
      {"SecondPlte",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 3)
             .Add("PLTE", Bytes(3, 0))
             .Add("PLTE", Bytes(3, 0))
             .bytes();
       },
       Error(kChunkOutOfOrder)},
      {"PlteAfterTrns",
       [] {
         // Six bytes is the right tRNS length for truecolour, two for each of three samples, so
         // the order of the two chunks is what fails.
         return PngBuilder()
             .Ihdr(1, 1, 8, 2)
             .Add("tRNS", Bytes(6, 0))
             .Add("PLTE", Bytes(3, 0))
             .bytes();
       },
       Error(kChunkOutOfOrder)},
      {"SecondTrns",
       [] {
         return PngBuilder()
             .Ihdr(1, 1, 8, 0)
             .Add("tRNS", Bytes(2, 0))
             .Add("tRNS", Bytes(2, 0))
             .bytes();
       },
       Error(kChunkOutOfOrder)},
      {"TrnsAfterPlteInTruecolourAlpha",
       [] {
         // The PLTE decides which error comes out. With it the tRNS is out of order; in
         // TrnsInTruecolourAlpha, which has no PLTE, the same colour type gives
         // kTrnsColorTypeMismatch.
         return PngBuilder()
             .Ihdr(1, 1, 8, 6)
             .Add("PLTE", Bytes(3, 0))
             .Add("tRNS", Bytes(6, 0))
             .bytes();
       },
       Error(kChunkOutOfOrder)},
      {"PlteAfterIdat",
       [] { return Grey3x2Header().Idat(Zlib(kRows)).Add("PLTE", Bytes(3, 0)).bytes(); },
       Error(kChunkOutOfOrder)},
      // PLTE.
      {"PlteOfThreeEntriesAtDepth1",
       [] { return PngBuilder().Ihdr(1, 1, 1, 3).Add("PLTE", Bytes(9, 0)).bytes(); },
       Error(kBadPlteLength)},
      {"PlteLength4", [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("PLTE", Bytes(4, 0)).bytes(); },
       Error(kBadPlteLength)},
      {"PlteEmpty", [] { return PngBuilder().Ihdr(1, 1, 8, 3).Add("PLTE").bytes(); },
       Error(kBadPlteLength)},
      {"Plte257EntriesInTruecolour",
       [] { return PngBuilder().Ihdr(1, 1, 8, 2).AddHeader("PLTE", 771).bytes(); },
       Error(kBadPlteLength)},
      {"PlteInGreyscale",
       [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddWithBadCrc("PLTE", Bytes(3, 0)).bytes(); },
       Error(kPlteColorTypeMismatch)},
      {"PlteLengthBeforeColorType",
       [] { return PngBuilder().Ihdr(1, 1, 8, 4).Add("PLTE", Bytes(4, 0)).bytes(); },
       Error(kBadPlteLength)},
      {"IgnoredPlteBadCrc",
       [] { return PngBuilder().Ihdr(1, 1, 8, 2).AddWithBadCrc("PLTE", Bytes(3, 0)).bytes(); },
       BadCrcOf("PLTE")},
      // tRNS.
      {"GreyTrnsLength6", [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddHeader("tRNS", 6).bytes(); },
       Error(kBadTrnsLength)},
      {"TruecolourTrnsLength2",
       [] { return PngBuilder().Ihdr(1, 1, 16, 2).AddHeader("tRNS", 2).bytes(); },
       Error(kBadTrnsLength)},
      {"IndexedTrnsLength257",
       [] {
         // The limit under test is 256 alphas, not the length of the palette: the decoder accepts
         // a tRNS with more alphas than PLTE has entries.
         return PngBuilder()
             .Ihdr(1, 1, 8, 3)
             .Add("PLTE", Bytes(3, 0))
             .AddHeader("tRNS", 257)
             .bytes();
       },
       Error(kBadTrnsLength)},
      {"TrnsInGreyAlpha", [] { return PngBuilder().Ihdr(1, 1, 8, 4).AddHeader("tRNS", 2).bytes(); },
       Error(kTrnsColorTypeMismatch)},
      {"TrnsInTruecolourAlpha",
       [] { return PngBuilder().Ihdr(1, 1, 16, 6).AddHeader("tRNS", 6).bytes(); },
       Error(kTrnsColorTypeMismatch)},
      {"TrnsBadCrc",
       [] { return PngBuilder().Ihdr(1, 1, 8, 0).AddWithBadCrc("tRNS", Bytes(2, 0)).bytes(); },
       BadCrcOf("tRNS")},
      // The zlib header.
      {"ZlibHeader789D",
       [] {
         // A zlib header read as a big-endian number must be a multiple of 31. 0x789C is 30876, or
         // 31 * 996, so 0x789D leaves a remainder of 1. The rest of the stream is intact.
         return Grey3x2(Concat({{0x78, 0x9D}, Bytes(kZlibRows.begin() + 2, kZlibRows.end())}));
       },
       Error(kZlibInvalidHeader)},
      {"ZlibMethod7",
       [] {
         return Grey3x2(Bytes{0x77, 0x01});
       },
       Error(kZlibInvalidHeader)},
      {"ZlibWindow8",
       [] {
         // 0x881C is 34844, or 31 * 1124, so the header's check bits hold and the method is 8.
         // What is wrong is the window size code of 8, as zlib allows at most 7, for 32 KiB.
         return Grey3x2(Bytes{0x88, 0x1C});
       },
       Error(kZlibInvalidHeader)},
      {"ZlibDictionary2",
       [] {
         // 0x78BB passes the multiple-of-31 check and has the preset dictionary bit set, so four
         // bytes of dictionary identifier follow. The identifier 2 is refused, whereas
         // ReservedBlockAfterDictionary gets past this point with 1, the Adler-32 of no data.
         return Grey3x2(
             Concat({{0x78, 0xBB}, Big32(2), Bytes(kZlibRows.begin() + 2, kZlibRows.end())}));
       },
       Error(kZlibInvalidDictionary)},
      {"EmptyIdatThenIend", [] { return Grey3x2(Bytes{}); }, Error(kNotEnoughPixelData)},
      // DEFLATE errors before the last row keep their own text.
      {"ReservedBlockType",
       [] {
         // The number in kFlateCorruptInput counts the bytes taken after the two of the zlib
         // header, the offending one included. The reserved block header is the first of them,
         // hence 1.
         return Grey3x2(Concat({kZlibHeader, kReservedBlock}));
       },
       Error(kFlateCorruptInput, {1})},
      {"StoredLengthsDisagree",
       [] {
         // A final stored block announces 5 bytes, but its second length field is 0 and not the
         // complement 0xFFFA. The fault shows once the block header byte and both two-byte lengths
         // are in, hence 5.
         return Grey3x2(Concat({kZlibHeader, {0x01, 0x05, 0x00, 0x00, 0x00}}));
       },
       Error(kFlateCorruptInput, {5})},
      {"ReservedBlockAfterDictionary",
       [] {
         // The dictionary identifier counts towards the position too: its 4 bytes and the reserved
         // block header make 5.
         return Grey3x2(Concat({{0x78, 0xBB}, Big32(1), kReservedBlock}));
       },
       Error(kFlateCorruptInput, {5})},
      {"CorruptAfterFirstRow",
       [] {
         // The stored block takes 5 bytes of header and 4 of row, and the reserved block header
         // after it is byte 10. The block is marked as not final so that the decoder goes on to
         // read another.
         return Grey3x2(Concat({kZlibHeader, StoredBlock(kOneRow, false), kReservedBlock}));
       },
       Error(kFlateCorruptInput, {10})},
      // Rows.
      {"ZlibEndsBeforeLastRow", [] { return Grey3x2(Zlib(kOneRow)); }, Error(kNotEnoughPixelData)},
      {"BadAdlerBeforeLastRow",
       [] {
         // Two faults meet here, a wrong checksum and a missing second row, and the checksum is
         // reported. ZlibEndsBeforeLastRow has the same row with a good checksum and gives
         // kNotEnoughPixelData. The error carries no end-of-data mark because rows are still due.
         return Grey3x2(
             Concat({kZlibHeader, StoredBlock(kOneRow, true), Big32(Adler32(kOneRow) + 1)}));
       },
       Error(kZlibInvalidChecksum)},
      {"FilterType5",
       [] {
         // The first row has filter type 0 and is good; the second starts with 5, one past the
         // last type PNG defines.
         return Grey3x2(Zlib(Bytes{0, 1, 2, 3, 5, 1, 2, 3}));
       },
       Error(kBadFilterType)},
      {"TextBetweenIdats",
       [] {
         const Bytes z = Zlib(kRows, 0);
         // The IDAT chunks must follow one another. The tEXt chunk ends the pixel data after 8
         // bytes of the stream, so the rows count as missing although the rest of them comes
         // later.
         return Grey3x2Header()
             .Idat(Bytes(z.begin(), z.begin() + 8))
             .Add("tEXt", Bytes{'a', 0, 'b'})
             .Idat(Bytes(z.begin() + 8, z.end()))
             .Iend()
             .bytes();
       },
       Error(kNotEnoughPixelData)},
      {"BadCrcOfFirstOfTwoIdats",
       [] {
         const Bytes z = Zlib(kRows, 0);
         // The two chunks join up to a complete stream, so nothing but the first chunk's CRC can
         // stop the decoding.
         return Grey3x2Header()
             .AddWithBadCrc("IDAT", Bytes(z.begin(), z.begin() + 8))
             .Idat(Bytes(z.begin() + 8, z.end()))
             .Iend()
             .bytes();
       },
       BadCrcOf("IDAT")},
      // The end of the data.
      {"ExtraRow",
       [] {
         return Grey3x2(Zlib(Concat({kRows, kOneRow})));
       },
       Error(kTooMuchPixelData)},
      {"OneExtraByte",
       [] {
         // A single surplus byte is enough to fail, even though the stream ends properly after it.
         // A full extra row, as in the case before, gives the same error.
         return Grey3x2(Zlib(Concat({kRows, {0}})));
       },
       Error(kTooMuchPixelData)},
      {"BadAdler",
       [] {
         // Both rows come out before the trailer is checked, so the checksum error carries the
         // end-of-data mark, which BadAdlerBeforeLastRow must not have.
         return Grey3x2(Concat({kZlibHeader, StoredBlock(kRows, true), Big32(Adler32(kRows) ^ 1)}));
       },
       Error(kZlibInvalidChecksum).AsEndOfData()},
      {"NoAdlerThenIend",
       [] {
         // The IDAT data stops where the Adler-32 should start and another chunk follows, so the
         // error is kNotEnoughPixelData. In CutBeforeAdler the input itself stops there, and the
         // error is kUnexpectedEof.
         return Grey3x2(Concat({kZlibHeader, StoredBlock(kRows, true)}));
       },
       Error(kNotEnoughPixelData).AsEndOfData()},
      {"CorruptAfterLastRow",
       [] {
         // Five bytes of block header, 8 of rows and the reserved block header put the fault at
         // byte 14. The rows are complete by then, so the error is marked as one of the end of the
         // data.
         return Grey3x2(Concat({kZlibHeader, StoredBlock(kRows, false), kReservedBlock}));
       },
       Error(kFlateCorruptInput, {14}).AsEndOfData()},
      {"UntakenBytesAfterStream",
       [] {
         // Here the surplus lies behind the Adler-32, outside the zlib stream, and it still counts
         // as too much pixel data.
         return Grey3x2(Concat({kZlibRows, Bytes(5000, 0)}));
       },
       Error(kTooMuchPixelData)},
      {"UntakenChunkAfterStreamEndsInChunk",
       [] {
         // The size of kZlibRows cancels out, so the IDAT holds 4097 bytes whatever that size is.
         // The input stops after this chunk, and the surplus is reported rather than the missing
         // IEND.
         return Grey3x2Header()
             .Idat(Concat({kZlibRows, Bytes(4096 - kZlibRows.size() + 1, 0)}))
             .bytes();
       },
       Error(kTooMuchPixelData)},
      {"LastIdatBadCrc",
       [] { return Grey3x2Header().AddWithBadCrc("IDAT", kZlibRows).Iend().bytes(); },
       BadCrcOf("IDAT")},
      {"LaterIdatBadCrc",
       [] {
         // The first IDAT already holds the whole stream, so the second is surplus as well as
         // damaged. Its bad CRC wins over kTooMuchPixelData.
         return Grey3x2Header().Idat(kZlibRows).AddWithBadCrc("IDAT", Bytes{1, 2}).Iend().bytes();
       },
       BadCrcOf("IDAT")},
      // IEND.
      {"IendLength1", [] { return Grey3x2Header().Idat(kZlibRows).Add("IEND", Bytes{0}).bytes(); },
       Error(kBadIendLength)},
      {"IendBadCrc", [] { return Grey3x2Header().Idat(kZlibRows).AddWithBadCrc("IEND").bytes(); },
       BadCrcOf("IEND")},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping the bytes of the struct.
void PrintTo(const BadInput& input, std::ostream* os) {
  *os << input.defect;
}

// The parameterized tests are registered under "Table/DecodeBadInput". That keeps them apart from
// the plain TESTs named DecodeBadInput below, which do not use this fixture.
class DecodeBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DecodeBadInput, FailsWithItsError) {
  const Bytes input = GetParam().make();
  // Each input is decoded twice, once without a limit on the read size and once byte by byte,
  // because the error must not depend on how the source splits its data.
  for (std::size_t max_read : {SIZE_MAX, std::size_t{1}}) {
    test::MemorySource source(input, max_read);
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_FALSE(image.has_value()) << "max_read " << max_read;
    EXPECT_EQ(image.error(), GetParam().error) << "max_read " << max_read;
  }
}

// GoogleTest requires these names to be unique and free of spaces and punctuation, which binds the
// defect strings of the table.
INSTANTIATE_TEST_SUITE_P(Table, DecodeBadInput, ::testing::ValuesIn(BadInputs()),
                         [](const auto& instance) { return instance.param.defect; });

// The zlib stream's header, dictionary identifier and trailer are taken
// as the IDAT chunks cut them: the table's faults of the zlib stream, its
// data in chunks of one byte each, fail as they do whole.
TEST(DecodeBadInput, ZlibFaultsCutAtEveryByteFailAlike) {
  // A fault belongs in this list if it lies in the joined IDAT data. The loop below rebuilds the
  // file from that data alone, so faults in the chunk layout, the CRCs or the IHDR would be lost.
  const std::set<std::string> cut = {"ZlibHeader789D",
                                     "ZlibMethod7",
                                     "ZlibWindow8",
                                     "ZlibDictionary2",
                                     "ReservedBlockType",
                                     "StoredLengthsDisagree",
                                     "ReservedBlockAfterDictionary",
                                     "BadAdlerBeforeLastRow",
                                     "ExtraRow",
                                     "OneExtraByte",
                                     "BadAdler",
                                     "NoAdlerThenIend",
                                     "CorruptAfterLastRow"};
  std::size_t tried = 0;
  for (const BadInput& input : BadInputs()) {
    if (!cut.contains(input.defect)) continue;
    ++tried;
    PngBuilder bytewise = Grey3x2Header();
    for (uint8_t byte : test::ParsePngChunks(input.make()).IdatStream())
      bytewise.Idat(Bytes{byte});
    test::MemorySource source(bytewise.Iend().bytes());
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_FALSE(image.has_value()) << input.defect;
    EXPECT_EQ(image.error(), input.error) << input.defect;
  }
  // A name in the list that matches no table entry, after a renaming for instance, would otherwise
  // drop out unnoticed.
  EXPECT_EQ(tried, cut.size());
}

// The table's cases are variations on this file. If it did not decode, they could fail for a
// reason other than their defect.
TEST(DecodeBadInput, BaseOfTheTableDecodes) {
  test::MemorySource source(kValid);
  EXPECT_TRUE(DecodePng(source).has_value());
}

// The text a user reads when the stream ends before its Adler-32: the
// end-of-data check's prefix before the error's own.
TEST(DecodeBadInput, EndOfDataTextKeepsBothPrefixes) {
  // These are the bytes of NoAdlerThenIend. The table compares the error as a value; this test
  // pins the wording that the end-of-data mark produces.
  const Bytes png = Grey3x2(Concat({kZlibHeader, StoredBlock(kRows, true)}));
  test::MemorySource source(png);
  Expected<DecodedImage> image = DecodePng(source);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().Text(),
            "png: invalid format: png: invalid format: not enough pixel data");
}

// A source that fails after delivering a prefix of its data.
class FailingSource : public ByteSource {
 public:
  FailingSource(Bytes data) : data_(std::move(data)) {}
  Expected<std::size_t> Read(std::span<uint8_t> buffer) override {
    // The failure comes in a read of its own, after the last byte has been handed out, and it
    // repeats on each further call. The decoder thus gets to use the whole prefix before it sees
    // the error.
    if (offset_ == data_.size()) {
      ++reads_after_failure_;
      return Error(kReadFailed, {EIO});
    }
    // A read gives at most what is left, so the last one before the failure may be shorter than
    // the buffer.
    const std::size_t n = std::min(buffer.size(), data_.size() - offset_);
    std::copy_n(data_.begin() + offset_, n, buffer.begin());
    offset_ += n;
    return n;
  }
  // Counts the failing reads. A decoder that stops at the first error leaves it at 1.
  int reads_after_failure_ = 0;

 private:
  Bytes data_;
  std::size_t offset_ = 0;
};

TEST(DecodeReadFailure, KeepsItsTextExceptAtTheEndOfData) {
  // The IDAT announces 100 bytes but holds 15: 2 of zlib header, 5 of block header and 8 of rows.
  // With 41 bytes in front of them the file is 56 bytes long, and the source fails while the
  // decoder still wants data from the chunk.
  const Bytes stored = Grey3x2Header()
                           .AddHeader("IDAT", 100)
                           .AddRaw(Concat({kZlibHeader, StoredBlock(kRows, true)}))
                           .bytes();
  const Error failed(kReadFailed, {EIO});
  // The rows are the last 8 bytes, so they start at 48.
  const std::size_t rows_start = stored.size() - kRows.size();
  // The failures fall in the signature, in the first row at byte 50, and after the last row, where
  // the Adler-32 is due. The last alone gets the end-of-data mark. In the rows a failed read keeps
  // its own error, whereas input that simply ends there becomes kNotEnoughPixelData.
  struct Case {
    std::size_t keep;
    Error error;
  } cases[] = {
      {5, failed},
      {rows_start + 2, failed},
      {stored.size(), failed.AsEndOfData()},
  };
  for (const Case& c : cases) {
    FailingSource source(Bytes(stored.begin(), stored.begin() + c.keep));
    Expected<DecodedImage> image = DecodePng(source);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), c.error) << c.keep;
    EXPECT_EQ(source.reads_after_failure_, 1) << "nothing is read after an error";
  }
}

using test::kAddressSanitizer;

// 1073741823 x 1073741823 pixels of 8 bytes: far more than any memory.
PngBuilder HugeImageHeader() {
  // 1073741823 is one less than two to the 30th, so the pixel count stays just below the limit of
  // two to the 60th and the IHDR is accepted. The size is then a matter for the allocation, not
  // for kDimensionOverflow.
  PngBuilder b;
  b.Ihdr(1073741823u, 1073741823u, 16, 6);
  return b;
}

// The zlib header is wrong here. Getting its error instead of std::bad_alloc shows that the header
// is checked before memory for the pixels is requested.
TEST(DecodeMemory, AnErrorBeforeTheImageIsMadeWinsOverItsSize) {
  const Bytes png = HugeImageHeader().Idat(Bytes{0x78, 0x9D}).bytes();
  test::MemorySource source(png);
  Expected<DecodedImage> image = DecodePng(source);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), Error(kZlibInvalidHeader));
}

// With a good zlib header the decoder gets as far as the allocation. The exception passes out of
// DecodePng and is not turned into an Error. That kZlibRows is far too short for this image does
// not come into play.
TEST(DecodeMemory, AnImageTooLargeForMemoryThrowsBadAlloc) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer aborts on such a request";
  const Bytes png = HugeImageHeader().Idat(kZlibRows).bytes();
  test::MemorySource source(png);
  EXPECT_THROW((void)DecodePng(source), std::bad_alloc);
}

}  // namespace
}  // namespace filter
