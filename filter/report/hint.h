#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "filter/error.h"

namespace filter {

// What standard input had delivered when the run failed: how many bytes,
// the first of them, up to a PNG signature's length, and whether its end
// had been read.
struct InputSeen {
  uint64_t bytes = 0;
  std::span<const uint8_t> start = {};
  bool ended = false;
};

// The text of the hint line for a failure (without the program's name that
// starts the line), or none: for an empty input or a PNG cut short, for
// another image format where a PNG was expected, for a request for help or
// the version, for a "-" given for standard input, for a chunk whose CRC
// failed and for corrupt compressed data.
std::optional<std::string> HintFor(const Error& error, std::string_view program,
                                   const InputSeen& input);

}  // namespace filter
