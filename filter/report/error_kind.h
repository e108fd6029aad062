#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace filter {

// Every error the programs can report. The text of each comes from one
// table (error_texts.cpp); control flow tests kinds, never texts.
enum class ErrorKind : uint8_t {
  // A malformed datastream.
  kNotPng,
  kChunkOutOfOrder,
  kBadIhdrLength,
  kInvalidInterlaceMethod,
  kNonPositiveDimension,
  kBadPlteLength,
  kPlteColorTypeMismatch,
  kBadTrnsLength,
  kTrnsColorTypeMismatch,
  kNotEnoughPixelData,
  kBadFilterType,
  kTooMuchPixelData,
  kInvalidChecksum,
  kBadIendLength,
  kBadChunkLength,
  // A well-formed datastream that the decoder does not support.
  kCompressionMethod,
  kFilterMethod,
  kDimensionOverflow,
  kBitDepthColorType,
  // The input, zlib and DEFLATE layers under the decoder.
  kUnexpectedEof,
  kZlibInvalidHeader,
  kZlibInvalidDictionary,
  kZlibInvalidChecksum,
  kFlateCorruptInput,
  // The encoder.
  kInvalidImageSize,
  // The standard streams.
  kReadFailed,
  kWriteFailed,
  kWriteEnded,
  kStdoutIsTerminal,
  kStdinIsTerminal,
  // The command line.
  kUnexpectedArgument,
};

// How many kinds there are: one more than the last of them above.
inline constexpr std::size_t kErrorKindCount =
    static_cast<std::size_t>(ErrorKind::kUnexpectedArgument) + 1;

// The variable part of an error: the numbers its text shows, in order (a
// chunk length, an offset, an errno, a bit depth and colour type, a width
// and height), the command-line argument it quotes, as it was given, and,
// for a bad CRC, the chunk's type, which only the hint names. The argument
// is a view into argv, which outlives every error; the error's text is made
// when the error is.
struct ErrorDetail {
  int64_t first = 0;
  int64_t second = 0;
  std::string_view argument = {};
  uint32_t chunk_type = 0;
  bool operator==(const ErrorDetail&) const = default;
};

}  // namespace filter
