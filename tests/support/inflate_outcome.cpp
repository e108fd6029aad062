#include "support/inflate_outcome.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "filter/decode/inflater.h"

namespace filter::test {

std::ostream& operator<<(std::ostream& out, const InflateOutcome& outcome) {
  static const char* const kEnds[] = {"ended", "corrupt", "needs input", "output full"};
  return out << kEnds[static_cast<int>(outcome.end)] << " after " << outcome.consumed
             << " bytes in, " << outcome.output.size() << " out";
}

InflateOutcome InflateWithZlib(std::span<const uint8_t> deflate, std::size_t output_limit) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  std::vector<uint8_t> out(output_limit);
  z.next_in = const_cast<Bytef*>(deflate.data());
  z.avail_in = static_cast<uInt>(deflate.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_NO_FLUSH);
  InflateOutcome outcome{InflateOutcome::End::kNeedsInput, z.total_in, {}};
  if (result == Z_STREAM_END) {
    outcome.end = InflateOutcome::End::kEnded;
  } else if (result == Z_DATA_ERROR) {
    outcome.end = InflateOutcome::End::kCorrupt;
  } else if (z.avail_out == 0) {
    outcome.end = InflateOutcome::End::kOutputFull;
  }
  out.resize(z.total_out);
  outcome.output = std::move(out);
  inflateEnd(&z);
  return outcome;
}

InflateOutcome InflateWithOurs(std::span<const uint8_t> deflate, std::size_t output_limit,
                               const std::function<std::size_t()>& next_piece,
                               std::size_t out_piece) {
  auto inflater = std::make_unique<Inflater>();
  std::vector<uint8_t> out(output_limit);
  std::size_t at = 0;
  std::size_t produced = 0;
  for (;;) {
    const std::size_t n = std::min(next_piece(), deflate.size() - at);
    const std::size_t room = std::min(out_piece, output_limit - produced);
    const Inflater::Step step = inflater->Inflate(deflate.subspan(at, n), out.data() + produced,
                                                  out.data() + produced + room);
    at += step.consumed;
    produced += step.produced;
    InflateOutcome::End end = InflateOutcome::End::kNeedsInput;
    switch (step.result) {
      case Inflater::Result::kEnded:
        end = InflateOutcome::End::kEnded;
        break;
      case Inflater::Result::kCorrupt:
        end = InflateOutcome::End::kCorrupt;
        break;
      case Inflater::Result::kOutputFull:
        if (produced < output_limit) continue;
        end = InflateOutcome::End::kOutputFull;
        break;
      case Inflater::Result::kNeedsInput:
        if (at < deflate.size()) continue;
        end = InflateOutcome::End::kNeedsInput;
        break;
    }
    out.resize(produced);
    return {end, at, std::move(out)};
  }
}

}  // namespace filter::test
