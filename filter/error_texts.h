#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "filter/error.h"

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

}  // namespace filter
