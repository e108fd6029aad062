#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filter/error.h"
#include "filter/error_texts.h"
#include "filter/png/chunk_types.h"
#include "filter/process/hint.h"
#include "support/error_printer.h"

namespace filter {
namespace {

using enum ErrorKind;

// Every kind's text as a user reads it; the tests elsewhere compare errors by
// kind and detail, so this is where a wrong word in the table shows.
TEST(ErrorText, EveryKindHasItsTextWithTheDetailFilledIn) {
  const std::string format = "png: invalid format: ";
  const std::string unsupported = "png: unsupported feature: ";
  struct Case {
    ErrorKind kind;
    ErrorDetail detail;
    std::string text;
  } cases[] = {
      {kNotPng, {}, format + "not a PNG file"},
      {kChunkOutOfOrder, {}, format + "chunk out of order"},
      {kBadIhdrLength, {}, format + "bad IHDR length"},
      {kInvalidInterlaceMethod, {}, format + "invalid interlace method"},
      {kNonPositiveDimension, {}, format + "non-positive dimension"},
      {kBadPlteLength, {}, format + "bad PLTE length"},
      {kPlteColorTypeMismatch, {}, format + "PLTE, color type mismatch"},
      {kBadTrnsLength, {}, format + "bad tRNS length"},
      {kTrnsColorTypeMismatch, {}, format + "tRNS, color type mismatch"},
      {kNotEnoughPixelData, {}, format + "not enough pixel data"},
      {kBadFilterType, {}, format + "bad filter type"},
      {kTooMuchPixelData, {}, format + "too much pixel data"},
      {kInvalidChecksum, {}, format + "invalid checksum"},
      {kBadIendLength, {}, format + "bad IEND length"},
      {kBadChunkLength, {4294967295}, format + "Bad chunk length: 4294967295"},
      {kCompressionMethod, {}, unsupported + "compression method"},
      {kFilterMethod, {}, unsupported + "filter method"},
      {kDimensionOverflow, {}, unsupported + "dimension overflow"},
      {kBitDepthColorType, {16, 3}, unsupported + "bit depth 16, color type 3"},
      {kUnexpectedEof, {}, "unexpected EOF"},
      {kZlibInvalidHeader, {}, "zlib: invalid header"},
      {kZlibInvalidDictionary, {}, "zlib: invalid dictionary"},
      {kZlibInvalidChecksum, {}, "zlib: invalid checksum"},
      {kFlateCorruptInput, {5}, "flate: corrupt input before offset 5"},
      {kInvalidImageSize, {0, -7}, format + "invalid image size: 0x-7"},
      {kReadFailed, {EIO}, "read /dev/stdin: input/output error"},
      {kWriteFailed, {ENOSPC}, "write /dev/stdout: no space left on device"},
      {kWriteEnded, {}, "write /dev/stdout: unexpected EOF"},
      {kStdoutIsTerminal, {}, "write /dev/stdout: refusing to write a PNG image to a terminal"},
      {kStdinIsTerminal, {}, "read /dev/stdin: refusing to read a PNG image from a terminal"},
      {kUnexpectedArgument,
       {.argument = "--help"},
       R"(unexpected argument "--help": the image is read from standard input)"},
  };
  std::set<ErrorKind> covered;
  for (const Case& c : cases) {
    const Error error(c.kind, c.detail);
    EXPECT_EQ(error.Text(), c.text);
    covered.insert(c.kind);
  }
  EXPECT_EQ(covered.size(), kErrorKindCount) << "a kind without its text here";
}

TEST(ErrorText, TheEndOfDataPrefixStandsEvenBeforeAPrefix) {
  const Error short_data = Error(kNotEnoughPixelData).AsEndOfData();
  EXPECT_EQ(short_data.Text(), "png: invalid format: png: invalid format: not enough pixel data");
  EXPECT_EQ(short_data.Kind(), kNotEnoughPixelData);
  EXPECT_NE(short_data, Error(kNotEnoughPixelData));
  const Error failed_read = Error(kReadFailed, {EIO}).AsEndOfData();
  EXPECT_EQ(failed_read.Text(), "png: invalid format: read /dev/stdin: input/output error");
  EXPECT_EQ(failed_read.Detail(), ErrorDetail{EIO});
}

// Which failures get a hint line, and its text. The input is what standard
// input had delivered: its length and its first bytes.
TEST(Hint, FollowsTheFailuresANewcomerMeetsFirst) {
  const std::string convert = ", not a PNG one; convert it first, as in: convert input.";
  const std::string dropped = " is an ancillary chunk, which the output would have dropped anyway";
  const std::string damaged = " chunk does not match its data: the file is damaged";
  const struct Case {
    std::string name;
    Error error;
    std::vector<uint8_t> start;
    std::optional<std::string> hint;
    std::optional<Hint> kind = std::nullopt;  // marks the first case of each hint
  } cases[] = {
      {"nothing read", Error(kUnexpectedEof), {}, "standard input was empty", Hint::kEmptyInput},
      {"input cut short", Error(kUnexpectedEof), {137, 80, 78}, std::nullopt, std::nullopt},
      {"JPEG",
       Error(kNotPng),
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'},
       "standard input holds a JPEG image" + convert + "jpg png:- | negate > output.png",
       Hint::kOtherFormat},
      {"GIF",
       Error(kNotPng),
       {'G', 'I', 'F', '8', '9', 'a', 1, 0},
       "standard input holds a GIF image" + convert + "gif png:- | negate > output.png"},
      {"WebP",
       Error(kNotPng),
       {'R', 'I', 'F', 'F', 9, 9, 0, 0},
       "standard input holds a WebP image (a RIFF file)" + convert +
           "webp png:- | negate > output.png"},
      {"TIFF, little-endian",
       Error(kNotPng),
       {'I', 'I', '*', 0, 8, 0, 0, 0},
       "standard input holds a TIFF image" + convert + "tif png:- | negate > output.png"},
      {"TIFF, big-endian",
       Error(kNotPng),
       {'M', 'M', 0, '*', 0, 0, 0, 8},
       "standard input holds a TIFF image" + convert + "tif png:- | negate > output.png"},
      {"BMP",
       Error(kNotPng),
       {'B', 'M', 0x36, 0x10, 0, 0, 0, 0},
       "standard input holds a BMP image" + convert + "bmp png:- | negate > output.png"},
      {"text that starts with BM",
       Error(kNotPng),
       {'B', 'M', 'W', ' ', 'i', 's', ' ', 'a'},
       std::nullopt},
      {"a PNG signature with a line feed turned into CR LF",
       Error(kNotPng),
       {137, 80, 78, 71, 13, 10, 26, 13},
       std::nullopt},
      {"--help",
       Error(kUnexpectedArgument, {.argument = "--help"}),
       {},
       "negate takes no options; its manual page tells what it does: man negate",
       Hint::kManualPage},
      {"-h",
       Error(kUnexpectedArgument, {.argument = "-h"}),
       {},
       "negate takes no options; its manual page tells what it does: man negate"},
      {"--version",
       Error(kUnexpectedArgument, {.argument = "--version"}),
       {},
       "negate takes no options; its manual page tells what it does: man negate"},
      {"a file name", Error(kUnexpectedArgument, {.argument = "photo.png"}), {}, std::nullopt},
      {"tEXt",
       Error(kInvalidChecksum, {ChunkType("tEXt")}),
       {},
       "the CRC of the tEXt chunk does not match its data; tEXt" + dropped,
       Hint::kChecksumOfDroppedChunk},
      {"an unknown ancillary chunk with bytes that are not letters",
       Error(kInvalidChecksum, {ChunkType("a\x1B[m")}),
       {},
       R"(the CRC of the "a\x1B[m" chunk does not match its data; "a\x1B[m")" + dropped},
      // tRNS is ancillary, but the output keeps its transparency.
      {"tRNS",
       Error(kInvalidChecksum, {kTRNS}),
       {},
       "the CRC of the tRNS" + damaged,
       Hint::kChecksumOfKeptChunk},
      {"IDAT", Error(kInvalidChecksum, {kIDAT}), {}, "the CRC of the IDAT" + damaged},
      {"IHDR", Error(kInvalidChecksum, {kIHDR}), {}, "the CRC of the IHDR" + damaged},
      {"another failure on empty input", Error(kZlibInvalidHeader), {}, std::nullopt},
  };
  std::set<Hint> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputSeen input{c.start.size(), c.start};
    EXPECT_EQ(HintFor(c.error, "negate", input), c.hint);
    if (c.kind) covered.insert(*c.kind);
  }
  EXPECT_EQ(covered.size(), kHintCount) << "a hint without a case here";
}

}  // namespace
}  // namespace filter
