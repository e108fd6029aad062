// Our inflater against zlib's raw inflate, its oracle, on any bytes taken as
// raw DEFLATE data: both must accept or refuse alike, and refuse for the
// same reason, deliver the same bytes, and, when the stream ends or is
// refused, have used the same number of input bytes. Ours runs on the whole
// input at once and on the input and output handed over in pieces of random
// sizes, as the decoder hands them. The block walk, over the same bytes,
// must refuse what zlib refuses and find zlib's blocks in the rest.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>

#include "fuzz/require.h"
#include "support/block_record.h"
#include "support/inflate_outcome.h"

namespace {

using filter::test::InflateOutcome;

// Enough for every image-sized stream the corpus holds; a stream that
// inflates further is compared up to here.
constexpr std::size_t kOutputLimit = 1 << 20;

// The piece sizes follow from the input, so a finding replays the same.
uint32_t SeedOf(std::span<const uint8_t> bytes) {
  uint32_t hash = 2166136261u;
  for (uint8_t b : bytes)
    hash = (hash ^ b) * 16777619u;
  return hash;
}

void RequireSame(const InflateOutcome& zlib, const InflateOutcome& ours) {
  fuzz::Require(ours.output == zlib.output, "the same bytes delivered");
  // Where the output is full, zlib goes on decoding what needs no room (an
  // end of block, a bad code) and holds the bits of a symbol it cannot yet
  // write, where ours stops: only the bytes up to the limit compare.
  if (zlib.end == InflateOutcome::End::kOutputFull ||
      ours.end == InflateOutcome::End::kOutputFull) {
    fuzz::Require(ours.output.size() == kOutputLimit, "output full only at the limit");
    return;
  }
  fuzz::Require(ours.end == zlib.end, "accepted, refused or cut short alike");
  fuzz::Require(ours.fault == zlib.fault, "refused for the same reason");
  fuzz::Require(ours.consumed == zlib.consumed, "the same input bytes used");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> input(data, size);
  const InflateOutcome zlib = filter::test::InflateWithZlib(input, kOutputLimit);
  RequireSame(zlib, filter::test::InflateWithOurs(input, kOutputLimit, [] { return SIZE_MAX; }));
  std::mt19937 random(SeedOf(input));
  const std::size_t longest_piece = 1 + random() % 64;
  const std::size_t out_piece = std::size_t{1} << (random() % 17);
  const auto piece = [&random, longest_piece] { return 1 + random() % longest_piece; };
  RequireSame(zlib, filter::test::InflateWithOurs(input, kOutputLimit, piece, out_piece));
  fuzz::Require(filter::test::BlocksByWalk(input) == filter::test::BlocksByZlib(input),
                "the walk finds zlib's blocks, or refuses alike");
  return 0;
}
