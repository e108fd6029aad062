#pragma once

#include <cstdint>

namespace filter {

// The rule a refused DEFLATE stream breaks: one for each reason zlib's raw
// inflate gives, so that a stream is refused for the same reason as there.
// The decoder reports them all alike; the reason is for the tests.
enum class Fault : uint8_t {
  kInvalidBlockType,          // block type 3
  kStoredLengthsDisagree,     // LEN is not the complement of NLEN
  kTooManyCodes,              // more than 286 literal/length or 30 distance codes
  kCodeLengthCodeRefused,     // over-subscribed or incomplete
  kRepeatRefused,             // a repeat with no length before it or past the end
  kNoEndOfBlock,              // the end-of-block symbol has no codeword
  kLiteralLengthCodeRefused,  // over-subscribed, or incomplete past one codeword
  kDistanceCodeRefused,       // over-subscribed, or incomplete past one codeword
  kInvalidLiteralLength,      // symbol 286 or 287, or a codeword the code lacks
  kInvalidDistance,           // symbol 30 or 31, or a codeword the code lacks
  kDistanceTooFarBack,        // before the first byte of output
};

}  // namespace filter
