/*
 * Inflates the same raw DEFLATE bytes with zlib or with the project's Inflater and reports both in
 * one form, so that a test can compare the outcomes with ==. The zlib side makes one inflate call
 * and recognises a fault by its message text; the other side loops over input and output pieces
 * and asks the inflater for the fault. Each function keeps its own buffer per thread and copies
 * the output into the outcome.
 */
#include "support/inflate_outcome.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "filter/inflate/inflater.h"

namespace filter::test {
namespace {

// Room for the output, kept from call to call: a fresh megabyte each time
// would cost the fuzz target most of its time in page faults.
uint8_t* Room(std::unique_ptr<uint8_t[]>& room, std::size_t& size, std::size_t wanted) {
  // Growing drops the old contents, and the new ones are uninitialised. size changes after the
  // allocation, so if that throws, buffer and size still agree.
  if (size < wanted) {
    room = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    size = wanted;
  }
  return room.get();
}

// In the order of the enum.
constexpr const char* kZlibMessages[] = {
    "invalid block type",
    "invalid stored block lengths",
    "too many length or distance symbols",
    "invalid code lengths set",
    "invalid bit length repeat",
    "invalid code -- missing end-of-block",
    "invalid literal/lengths set",
    "invalid distances set",
    "invalid literal/length code",
    "invalid distance code",
    "invalid distance too far back",
};
// Catches a missing or surplus message, but not two in the wrong order.
static_assert(std::size(kZlibMessages) == static_cast<std::size_t>(Fault::kDistanceTooFarBack) + 1);

// The index of the matching text is the enum value: "invalid distances set" is entry 7. An unknown
// or null message throws instead of passing for some known fault.
Fault FaultOfZlibMessage(const char* message) {
  for (std::size_t i = 0; i < std::size(kZlibMessages); ++i) {
    if (message && std::string_view(message) == kZlibMessages[i]) return static_cast<Fault>(i);
  }
  throw std::runtime_error(std::string("zlib refused for an unknown reason: ") +
                           (message ? message : "no message"));
}

}  // namespace

const char* ZlibMessage(Fault fault) {
  return kZlibMessages[static_cast<std::size_t>(fault)];
}

std::ostream& operator<<(std::ostream& out, const InflateOutcome& outcome) {
  // Indexed by End, so the order must match that enum.
  static const char* const kEnds[] = {"ended", "corrupt", "needs input", "output full"};
  out << kEnds[static_cast<int>(outcome.end)];
  if (outcome.fault) out << " (" << ZlibMessage(*outcome.fault) << ")";
  return out << " after " << outcome.consumed << " bytes in, " << outcome.output.size() << " out";
}

InflateOutcome InflateWithZlib(std::span<const uint8_t> deflate, std::size_t output_limit) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  thread_local std::unique_ptr<uint8_t[]> room;
  thread_local std::size_t room_size = 0;
  uint8_t* const out = Room(room, room_size, output_limit);
  z.next_in = const_cast<Bytef*>(deflate.data());
  z.avail_in = static_cast<uInt>(deflate.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(output_limit);
  const int result = inflate(&z, Z_NO_FLUSH);
  // Starts from kNeedsInput, which stands unless a case below applies. The end and a fault are
  // tested before a full buffer, so a stream that ends exactly at output_limit counts as ended;
  // one that runs out of input there counts as output full.
  InflateOutcome outcome{InflateOutcome::End::kNeedsInput, std::nullopt, z.total_in, {}};
  if (result == Z_STREAM_END) {
    outcome.end = InflateOutcome::End::kEnded;
  } else if (result == Z_DATA_ERROR) {
    outcome.end = InflateOutcome::End::kCorrupt;
    outcome.fault = FaultOfZlibMessage(z.msg);
  } else if (z.avail_out == 0) {
    outcome.end = InflateOutcome::End::kOutputFull;
  }
  outcome.output.assign(out, out + z.total_out);
  inflateEnd(&z);
  return outcome;
}

InflateOutcome InflateWithOurs(std::span<const uint8_t> deflate, std::size_t output_limit,
                               const std::function<std::size_t()>& next_piece,
                               std::size_t out_piece) {
  auto inflater = std::make_unique<Inflater>();
  thread_local std::unique_ptr<uint8_t[]> room;
  thread_local std::size_t room_size = 0;
  uint8_t* const out = Room(room, room_size, output_limit);
  std::size_t at = 0;
  std::size_t produced = 0;
  for (;;) {
    // Input the inflater leaves unconsumed is offered again, since at moves by step.consumed.
    // Output pieces lie end to end: a limit of 10 with out_piece 4 allows 4, 4, then 2 bytes.
    const std::size_t n = std::min(next_piece(), deflate.size() - at);
    const std::size_t piece = std::min(out_piece, output_limit - produced);
    const Inflater::Step step =
        inflater->Inflate(deflate.subspan(at, n), out + produced, out + produced + piece);
    at += step.consumed;
    produced += step.produced;
    InflateOutcome::End end = InflateOutcome::End::kNeedsInput;
    std::optional<Fault> fault;
    switch (step.result) {
      case Inflater::Result::kEnded:
        end = InflateOutcome::End::kEnded;
        break;
      case Inflater::Result::kCorrupt:
        end = InflateOutcome::End::kCorrupt;
        fault = inflater->fault();
        break;
      case Inflater::Result::kOutputFull:
        // A full piece is not a full buffer: below the limit the loop goes on with the next piece.
        if (produced < output_limit) continue;
        end = InflateOutcome::End::kOutputFull;
        break;
      case Inflater::Result::kNeedsInput:
        // More input may follow even when the limit is reached; the next call then gets an empty
        // output range.
        if (at < deflate.size()) continue;
        end = InflateOutcome::End::kNeedsInput;
        break;
    }
    return {end, fault, at, std::vector<uint8_t>(out, out + produced)};
  }
}

}  // namespace filter::test

namespace filter {
// Lives in filter, not in test, so that GoogleTest finds it by argument-dependent lookup.
void PrintTo(Fault fault, std::ostream* out) {
  *out << '"' << test::ZlibMessage(fault) << '"';
}
}  // namespace filter
