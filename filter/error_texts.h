#pragma once

#include <cstdint>
#include <span>
#include <string>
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
  // A text that a byte source or sink outside this library gave.
  kForeign,
};

// The variable part of an error: the numbers its text shows, in order (a
// chunk length, an offset, an errno, a bit depth and colour type, a width
// and height), and the command-line argument it quotes, as it was given. The
// argument is a view into argv, which outlives every error; the error's text
// is made when the error is.
struct ErrorDetail {
  int64_t first = 0;
  int64_t second = 0;
  std::string_view argument = {};
  bool operator==(const ErrorDetail&) const = default;
};

// The prefix before an error's text.
enum class ErrorGroup : uint8_t { kFormat, kUnsupported, kOwn };

// Who raises an error.
enum class ErrorOrigin : uint8_t { kDecoder, kEncoder, kStreams, kCommandLine };

// One row of the table. In the pattern "%d" stands for the next number of
// the detail in decimal, "%m" for the system's description of the errno in
// the first, "%q" for the detail's argument quoted (QuotedArgument).
struct ErrorTextEntry {
  ErrorKind kind;
  ErrorGroup group;
  ErrorOrigin origin;
  std::string_view pattern;
};

inline constexpr std::string_view kFormatPrefix = "png: invalid format: ";
inline constexpr std::string_view kUnsupportedPrefix = "png: unsupported feature: ";

std::string_view PrefixOf(ErrorGroup group);

// Every kind but kForeign, in the order of ErrorKind.
std::span<const ErrorTextEntry> ErrorTextTable();

// The whole text of an error of the given kind; kForeign has none.
std::string ErrorText(ErrorKind kind, const ErrorDetail& detail);

}  // namespace filter
