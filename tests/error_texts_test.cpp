/*
 * Checks the wording of errors, which is assembled from a kind, its optional detail and an
 * optional end-of-data prefix. The first test runs a table with one expected text per kind, then
 * compares the set of kinds it met with the enum's count, so the table cannot silently fall
 * behind. The second test covers the prefix, which changes the text and equality but leaves kind
 * and detail as they were.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "filter/error.h"
#include "support/error_printer.h"

namespace filter {
namespace {

using enum ErrorKind;

// Every kind's text as a user reads it; the tests elsewhere compare errors by
// kind and detail, so this is where a wrong word in the table shows.
TEST(ErrorText, EveryKindHasItsTextWithTheDetailFilledIn) {
  // These two prefixes are spelled out here rather than taken from the code under test, so a wrong
  // prefix there fails too.
  const std::string format = "png: invalid format: ";
  const std::string unsupported = "png: unsupported feature: ";
  struct Case {
    ErrorKind kind;
    // Empty braces mean a kind whose text uses no detail. Numbers fill the first and then the
    // second value, so {16, 3} reads as bit depth 16, color type 3, while text goes in by the name
    // argument.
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
  // A set, so that a kind listed twice counts once and cannot hide one that is absent.
  std::set<ErrorKind> covered;
  for (const Case& c : cases) {
    const Error error(c.kind, c.detail);
    // These checks are non-fatal, so one run shows every wrong row of the table.
    EXPECT_EQ(error.Text(), c.text);
    EXPECT_EQ(error.Kind(), c.kind);
    EXPECT_EQ(error.Detail(), c.detail);
    covered.insert(c.kind);
  }
  // Adding a kind and raising the count without adding a row above fails here.
  EXPECT_EQ(covered.size(), kErrorKindCount) << "a kind without its text here";
}

TEST(ErrorText, TheEndOfDataPrefixStandsEvenBeforeAPrefix) {
  // This kind's text already begins with the format prefix, and the end-of-data form puts the same
  // words in front without looking, so they appear twice. The doubling is expected output and must
  // not be tidied away.
  const Error short_data = Error(kNotEnoughPixelData).AsEndOfData();
  EXPECT_EQ(short_data.Text(), "png: invalid format: png: invalid format: not enough pixel data");
  EXPECT_EQ(short_data.Kind(), kNotEnoughPixelData);
  // The prefix takes part in equality, so tests that compare whole errors can tell the two forms
  // apart even though their kinds match.
  EXPECT_NE(short_data, Error(kNotEnoughPixelData));
  const Error failed_read = Error(kReadFailed, {EIO}).AsEndOfData();
  // A read error has no format prefix of its own, so here the words appear once.
  EXPECT_EQ(failed_read.Text(), "png: invalid format: read /dev/stdin: input/output error");
  // The errno value must survive the wrapping, since the text after the prefix is derived from it.
  EXPECT_EQ(failed_read.Detail(), ErrorDetail{EIO});
}

}  // namespace
}  // namespace filter
