#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "filter/inflate/inflate_fault.h"

namespace filter::test {

// How a raw DEFLATE stream inflates: whether it ends, is refused or wants
// more input than there is; for a refused one, the rule it breaks; how many
// of its bytes were used (up to the end of the final block, or up to the
// fault); and every byte delivered.
struct InflateOutcome {
  enum class End { kEnded, kCorrupt, kNeedsInput, kOutputFull };
  End end;
  std::optional<Fault> fault;
  std::size_t consumed;
  std::vector<uint8_t> output;
  bool operator==(const InflateOutcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const InflateOutcome& outcome);

// zlib's message for the fault, the text by which its inflate tells them
// apart.
const char* ZlibMessage(Fault fault);

// zlib's raw inflate with its 32 KiB window over the whole input at once,
// with room for at most output_limit bytes: the oracle.
InflateOutcome InflateWithZlib(std::span<const uint8_t> deflate, std::size_t output_limit);

// Our inflater over the same input handed over in pieces, each as long as
// next_piece says (at least 1), into one buffer of output_limit bytes that
// it gets in pieces of out_piece bytes.
InflateOutcome InflateWithOurs(std::span<const uint8_t> deflate, std::size_t output_limit,
                               const std::function<std::size_t()>& next_piece,
                               std::size_t out_piece = SIZE_MAX);

}  // namespace filter::test

namespace filter {
void PrintTo(Fault fault, std::ostream* out);
}  // namespace filter
