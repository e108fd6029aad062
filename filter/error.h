#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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
// and height) or, for a bad CRC, the chunk's type for the hint that names
// it, and the command-line argument it quotes, as it was given. The
// argument is a view into argv, which outlives every error; the error's text
// is made when the error is.
struct ErrorDetail {
  int64_t first = 0;
  int64_t second = 0;
  std::string_view argument = {};
  bool operator==(const ErrorDetail&) const = default;
};

// A failure: its kind, the numbers its text shows, and the exact text that
// the error report prints.
class Error {
 public:
  explicit Error(ErrorKind kind, ErrorDetail detail = {});

  ErrorKind Kind() const { return kind_; }
  const ErrorDetail& Detail() const { return detail_; }
  const std::string& Text() const { return text_; }

  // The same error as the end-of-data check reports it: behind the
  // invalid-format prefix, even when its own text already has one.
  Error AsEndOfData() const;

  bool operator==(const Error&) const = default;

 private:
  ErrorKind kind_;
  ErrorDetail detail_;
  std::string text_;
};

// Success, or the first error met.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an error, never both.
template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Expected(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }
  // Success, or the error, without the value.
  Status status() const { return has_value() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace filter
