#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "filter/report/error_kind.h"

namespace filter {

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

// One row for every kind, in the order of ErrorKind.
std::span<const ErrorTextEntry> ErrorTextTable();

// The whole text of an error of the given kind.
std::string ErrorText(ErrorKind kind, const ErrorDetail& detail);

// A hint: one more line after a report's diagnostic lines, for the failures
// that a newcomer meets first, saying what the exact text means for them.
enum class Hint : uint8_t {
  kEmptyInput,
  kCutShort,
  kOtherFormat,
  kNetpbmFormat,
  kManualPage,
  kDashForStandardInput,
  kChecksumOfDroppedChunk,
  kChecksumOfKeptChunk,
  kCorruptCompressedData,
};

inline constexpr std::size_t kHintCount =
    static_cast<std::size_t>(Hint::kCorruptCompressedData) + 1;

// What a hint's text shows: the program, the name and file-name extension
// of the format that standard input holds, the chunk whose CRC failed.
struct HintDetail {
  std::string_view program = {};
  std::string_view format = {};
  std::string_view extension = {};
  uint32_t chunk_type = 0;
};

// The hint's text, without the program's name that starts its line.
std::string HintText(Hint hint, const HintDetail& detail);

}  // namespace filter
