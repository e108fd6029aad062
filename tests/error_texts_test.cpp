/*
 * Pins the exact words that the program's errors and hints show to a user. Two tests walk a table:
 * each row gives an error, and in the hint table also the input seen so far, and the text built
 * from it is compared whole with the row's string. As the rows are checked, the kinds or hints
 * they stand for are gathered in a set, whose size must equal a constant from the library. Between
 * the two, a smaller test covers errors marked as the end of data. The rows share no state, so
 * they can be reordered or extended freely.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filter/error.h"
#include "filter/png/chunk_types.h"
#include "filter/report/error_texts.h"
#include "filter/report/hint.h"
#include "support/error_printer.h"

namespace filter {
namespace {

using enum ErrorKind;

// Every kind's text as a user reads it; the tests elsewhere compare errors by
// kind and detail, so this is where a wrong word in the table shows.
TEST(ErrorText, EveryKindHasItsTextWithTheDetailFilledIn) {
  // The two prefixes are std::string objects so that a row can join a literal to them with +. Rows
  // for end of input, zlib, flate, reading, writing and arguments use neither, because their texts
  // begin with their own source.
  const std::string format = "png: invalid format: ";
  const std::string unsupported = "png: unsupported feature: ";
  struct Case {
    ErrorKind kind;
    // Values the text prints, in the order they appear: {16, 3} becomes "bit depth 16, color type
    // 3" and {0, -7} becomes "0x-7". Read and write failures carry an errno value, which is
    // printed in words. Kinds with a fixed text leave this empty.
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
  // A set counts a kind once however many rows it has, so a second row for one kind cannot hide
  // the absence of another.
  std::set<ErrorKind> covered;
  for (const Case& c : cases) {
    const Error error(c.kind, c.detail);
    // EXPECT rather than ASSERT: after a wrong text the loop goes on, so one run shows every wrong
    // row and the count below still sees all kinds.
    EXPECT_EQ(error.Text(), c.text);
    covered.insert(c.kind);
  }
  EXPECT_EQ(covered.size(), kErrorKindCount) << "a kind without its text here";
}

// AsEndOfData puts "png: invalid format: " in front of whatever the error's text is, without
// looking at whether that text already starts so. The doubled prefix expected below is therefore
// intended, and merging the two would fail here.
TEST(ErrorText, TheEndOfDataPrefixStandsEvenBeforeAPrefix) {
  const Error short_data = Error(kNotEnoughPixelData).AsEndOfData();
  EXPECT_EQ(short_data.Text(), "png: invalid format: png: invalid format: not enough pixel data");
  // The mark leaves the kind alone, so code that chooses by kind treats both errors alike.
  EXPECT_EQ(short_data.Kind(), kNotEnoughPixelData);
  // Equality does take the mark into account: same kind and same detail, yet the two errors
  // differ.
  EXPECT_NE(short_data, Error(kNotEnoughPixelData));
  // A text without the PNG prefix of its own gets it once, and the errno in the detail survives
  // the marking.
  const Error failed_read = Error(kReadFailed, {EIO}).AsEndOfData();
  EXPECT_EQ(failed_read.Text(), "png: invalid format: read /dev/stdin: input/output error");
  EXPECT_EQ(failed_read.Detail(), ErrorDetail{EIO});
}

// Which failures get a hint line, and its text. The input is what standard
// input had delivered: its length, its first bytes and, unless a case says
// otherwise, its end.
TEST(Hint, FollowsTheFailuresANewcomerMeetsFirst) {
  // Ends in "input." so that each row adds the file extension and the rest of the command: "jpg
  // png:- | negate > output.png" completes the JPEG line.
  const std::string convert = ", not a PNG one; convert it first, as in: convert input.";
  // Follows the second mention of the chunk's name, as in "does not match its data; tEXt is an
  // ancillary chunk".
  const std::string dropped = " is an ancillary chunk, which the output would have dropped anyway";
  const std::string damaged = " chunk does not match its data: the file is damaged";
  const std::string cut_short = "the input ends before the image does: the file is cut short";
  // Built like convert, but with pnmtopng, whose output goes to the pipe without a "png:-"
  // argument.
  const std::string netpbm = ", a netpbm format, not PNG; convert it first, as in: pnmtopng input.";
  const struct Case {
    std::string name;
    // The error and the input decide together: after the same eight signature bytes, missing pixel
    // data gives the cut-short hint and corrupt compressed data gives another.
    Error error;
    // Its size also serves as the length of the input, so an empty list means that nothing was
    // read. That alone brings no hint: the last row has empty input and expects none.
    std::vector<uint8_t> start;
    // The whole hint line, or nullopt where no hint may appear.
    std::optional<std::string> hint;
    // Used for the coverage count only; the comparison below is of the text.
    std::optional<Hint> kind = std::nullopt;  // marks the first case of each hint
    // False in one row: the pixel data is short but the input has not ended, so the file cannot be
    // called cut short. That row spells out nullopt for kind because the members are filled by
    // position.
    bool ended = true;
  } cases[] = {
      {"nothing read", Error(kUnexpectedEof), {}, "standard input was empty", Hint::kEmptyInput},
      {"input cut short in the signature",
       Error(kUnexpectedEof),
       {137, 80, 78},
       std::nullopt,
       std::nullopt},
      {"input cut short after the signature",
       Error(kUnexpectedEof),
       {137, 80, 78, 71, 13, 10, 26, 10},
       cut_short,
       Hint::kCutShort},
      {"input cut short in the pixel data",
       Error(kNotEnoughPixelData),
       {137, 80, 78, 71, 13, 10, 26, 10},
       cut_short},
      {"pixel data too short, and the input goes on",
       Error(kNotEnoughPixelData),
       {137, 80, 78, 71, 13, 10, 26, 10},
       std::nullopt,
       std::nullopt,
       false},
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
       "standard input holds a RIFF file (such as a WebP image)" + convert +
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
      {"PPM, raw",
       Error(kNotPng),
       {'P', '6', '\n', '3', ' ', '2', '\n', '2'},
       "standard input holds a PPM image" + netpbm + "ppm | negate > output.png",
       Hint::kNetpbmFormat},
      {"PBM, plain, after a space",
       Error(kNotPng),
       {'P', '1', ' ', '1', ' ', '1', ' ', '0'},
       "standard input holds a PBM image" + netpbm + "pbm | negate > output.png"},
      {"PGM, raw, after a carriage return",
       Error(kNotPng),
       {'P', '5', '\r', '\n', '1', ' ', '1', '\n'},
       "standard input holds a PGM image" + netpbm + "pgm | negate > output.png"},
      {"PAM",
       Error(kNotPng),
       {'P', '7', '\n', 'W', 'I', 'D', 'T', 'H'},
       "standard input holds a PAM image" + netpbm + "pam | negate > output.png"},
      {"text that starts with P6 and a letter",
       Error(kNotPng),
       {'P', '6', 'x', ' ', 'i', 's', ' ', 'a'},
       std::nullopt},
      {"text that starts with P8", Error(kNotPng), {'P', '8', ' ', '1'}, std::nullopt},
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
      {"-",
       Error(kUnexpectedArgument, {.argument = "-"}),
       {},
       R"(standard input is already where the image is read from; leave out the "-": )"
       "negate < input.png > output.png",
       Hint::kDashForStandardInput},
      {"--", Error(kUnexpectedArgument, {.argument = "--"}), {}, std::nullopt},
      {"a file name", Error(kUnexpectedArgument, {.argument = "photo.png"}), {}, std::nullopt},
      {"tEXt",
       Error(kInvalidChecksum, {.chunk_type = ChunkType("tEXt")}),
       {},
       "the CRC of the tEXt chunk does not match its data; tEXt" + dropped,
       Hint::kChecksumOfDroppedChunk},
      {"an unknown ancillary chunk with bytes that are not letters",
       Error(kInvalidChecksum, {.chunk_type = ChunkType("a\x1B[m")}),
       {},
       R"(the CRC of the "a\x1B\x5Bm" chunk does not match its data; "a\x1B\x5Bm")" + dropped},
      // E2 80 AE is U+202E RIGHT-TO-LEFT OVERRIDE in UTF-8, "é" is C3 A9.
      {"a chunk type that is valid UTF-8 but not letters",
       Error(kInvalidChecksum, {.chunk_type = ChunkType("\xE2\x80\xAE"
                                                        "A")}),
       {},
       R"(the CRC of the "\xE2\x80\xAEA" chunk does not match its data; "\xE2\x80\xAEA")" +
           dropped},
      {"a chunk type with a letter that is not ASCII",
       Error(kInvalidChecksum, {.chunk_type = ChunkType("\xC3\xA9zz")}),
       {},
       R"(the CRC of the "\xC3\xA9zz" chunk does not match its data: the file is damaged)"},
      // tRNS is ancillary, but the output keeps its transparency.
      {"tRNS",
       Error(kInvalidChecksum, {.chunk_type = kTRNS}),
       {},
       "the CRC of the tRNS" + damaged,
       Hint::kChecksumOfKeptChunk},
      {"IDAT", Error(kInvalidChecksum, {.chunk_type = kIDAT}), {}, "the CRC of the IDAT" + damaged},
      {"IHDR", Error(kInvalidChecksum, {.chunk_type = kIHDR}), {}, "the CRC of the IHDR" + damaged},
      {"corrupt compressed data",
       Error(kFlateCorruptInput, {1234}),
       {137, 80, 78, 71, 13, 10, 26, 10},
       "the compressed image data is corrupt: the file is damaged",
       Hint::kCorruptCompressedData},
      {"another failure on empty input", Error(kZlibInvalidHeader), {}, std::nullopt},
  };
  std::set<Hint> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputSeen input{c.start.size(), c.start, c.ended};
    // "negate" is the program name that the expected texts repeat, as in "man negate". Comparing
    // optionals catches both a missing hint and one given where nullopt is expected.
    EXPECT_EQ(HintFor(c.error, "negate", input), c.hint);
    if (c.kind) covered.insert(*c.kind);
  }
  // A new hint therefore needs a row that names it in kind; a row with only its text leaves the
  // count short.
  EXPECT_EQ(covered.size(), kHintCount) << "a hint without a case here";
}

}  // namespace
}  // namespace filter
