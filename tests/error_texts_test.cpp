#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "filter/error.h"

namespace filter {
namespace {

TEST(ErrorText, FillsThePatternWithTheDetail) {
  struct Case {
    ErrorKind kind;
    ErrorDetail detail;
    std::string text;
  } cases[] = {
      {ErrorKind::kNotPng, {}, "png: invalid format: not a PNG file"},
      {ErrorKind::kBadChunkLength,
       {4294967295},
       "png: invalid format: Bad chunk length: 4294967295"},
      {ErrorKind::kBitDepthColorType,
       {16, 3},
       "png: unsupported feature: bit depth 16, color type 3"},
      {ErrorKind::kFlateCorruptInput, {5}, "flate: corrupt input before offset 5"},
      {ErrorKind::kInvalidImageSize, {0, -7}, "png: invalid format: invalid image size: 0x-7"},
      {ErrorKind::kReadFailed, {EIO}, "read /dev/stdin: input/output error"},
      {ErrorKind::kWriteFailed, {ENOSPC}, "write /dev/stdout: no space left on device"},
      {ErrorKind::kWriteEnded, {}, "write /dev/stdout: unexpected EOF"},
      {ErrorKind::kUnexpectedArgument,
       {.argument = "--help"},
       "unexpected argument \"--help\": the image is read from standard input"},
  };
  for (const Case& c : cases) {
    const Error error(c.kind, c.detail);
    EXPECT_EQ(error.Text(), c.text);
    EXPECT_EQ(error.Kind(), c.kind);
    EXPECT_EQ(error.Detail(), c.detail);
  }
}

TEST(ErrorText, EveryKindHasItsRowAndAPattern) {
  std::size_t row = 0;
  for (const ErrorTextEntry& entry : ErrorTextTable()) {
    EXPECT_EQ(static_cast<std::size_t>(entry.kind), row++);
    EXPECT_FALSE(entry.pattern.empty());
  }
  EXPECT_EQ(row, static_cast<std::size_t>(ErrorKind::kForeign));
}

TEST(ErrorText, TheEndOfDataPrefixStandsEvenBeforeAPrefix) {
  const Error short_data = Error(ErrorKind::kNotEnoughPixelData).AsEndOfData();
  EXPECT_EQ(short_data.Text(), "png: invalid format: png: invalid format: not enough pixel data");
  EXPECT_EQ(short_data.Kind(), ErrorKind::kNotEnoughPixelData);
  EXPECT_TRUE(short_data.AtEndOfData());
  EXPECT_FALSE(Error(ErrorKind::kNotEnoughPixelData).AtEndOfData());
  EXPECT_EQ(Error("read /dev/stdin: gone").AsEndOfData().Text(),
            "png: invalid format: read /dev/stdin: gone");
}

TEST(ErrorText, AForeignTextIsKeptAndIsNoKindOfOurs) {
  const Error foreign("unexpected EOF");
  EXPECT_EQ(foreign.Text(), "unexpected EOF");
  EXPECT_EQ(foreign.Kind(), ErrorKind::kForeign);
  EXPECT_NE(foreign, Error(ErrorKind::kUnexpectedEof));
  EXPECT_EQ(ErrorText(ErrorKind::kForeign, {}), "");
}

}  // namespace
}  // namespace filter
