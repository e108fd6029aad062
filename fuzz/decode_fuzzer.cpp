// The decoder on arbitrary bytes. Besides what the sanitizers catch, it
// checks on every input that
// - the outcome does not depend on how the source splits its reads;
// - an error is of one of the decoder's kinds, with a detail its checks
//   allow, and behind the end-of-data prefix at most once;
// - a decoded image has a positive size at the origin, and the decoder read
//   exactly up to the end of a well-formed IEND chunk.
// Each input is decoded as it stands and, when that differs, once more with
// its checksums repaired, so that mutations inside chunks get past the
// checksum checks. An image too large for the bounded heap is an accepted
// outcome, as it is for the programs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "filter/decode/decode_png.h"
#include "fuzz/checksum_repair.h"
#include "fuzz/decoder_errors.h"
#include "fuzz/require.h"
#include "support/memory_stream.h"

namespace {

struct Outcome {
  std::optional<filter::DecodedImage> image;
  std::optional<filter::Error> error;
  bool out_of_memory = false;
  std::size_t consumed = 0;
};

Outcome Decode(std::span<const uint8_t> bytes, std::size_t max_read) {
  filter::test::MemorySource source(bytes, max_read);
  Outcome outcome;
  try {
    auto decoded = filter::DecodePng(source);
    if (decoded) {
      outcome.image.emplace(std::move(*decoded));
    } else {
      outcome.error = decoded.error();
    }
  } catch (const std::bad_alloc&) {
    outcome.out_of_memory = true;
  }
  outcome.consumed = source.offset();
  return outcome;
}

template <class Kind>
bool SamePixels(const Kind& a, const Kind& b) {
  if (!(a.Bounds() == b.Bounds())) return false;
  const filter::PixelRows& pa = a.Pixels();
  const filter::PixelRows& pb = b.Pixels();
  for (int64_t y = 0; y < pa.height(); ++y) {
    if (std::memcmp(pa.Row(y), pb.Row(y), pa.stride()) != 0) return false;
  }
  return true;
}

bool SamePalette(const filter::IndexedImage& a, const filter::IndexedImage& b) {
  return a.Palette().length == b.Palette().length && a.Palette().entries == b.Palette().entries;
}

bool SameImage(const filter::DecodedImage& a, const filter::DecodedImage& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& image) {
        using Kind = std::decay_t<decltype(image)>;
        const Kind& other = std::get<Kind>(b);
        if constexpr (std::is_same_v<Kind, filter::IndexedImage>) {
          if (!SamePalette(image, other)) return false;
        }
        return SamePixels(image, other);
      },
      a);
}

bool EndsWithIend(std::span<const uint8_t> bytes, std::size_t consumed) {
  static constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return consumed >= 8 + sizeof kIend && consumed <= bytes.size() &&
         std::memcmp(bytes.data() + consumed - sizeof kIend, kIend, sizeof kIend) == 0;
}

void CheckOutcome(std::span<const uint8_t> bytes, const Outcome& outcome) {
  fuzz::Require(outcome.consumed <= bytes.size(), "read no more than the input holds");
  if (outcome.out_of_memory) return;
  if (!outcome.image) {
    fuzz::Require(outcome.error.has_value() && fuzz::IsDecoderError(*outcome.error),
                  "error is of a decoder kind, with a plausible detail and its own text, behind at "
                  "most one end-of-data prefix where that check meets it");
    return;
  }
  fuzz::Require(EndsWithIend(bytes, outcome.consumed), "success reads exactly up to IEND's CRC");
  const filter::Rect bounds = std::visit([](const auto& i) { return i.Bounds(); }, *outcome.image);
  fuzz::Require(bounds.MinX == 0 && bounds.MinY == 0 && bounds.MaxX > 0 && bounds.MaxY > 0,
                "decoded bounds start at the origin and are not empty");
}

void CheckDecoding(std::span<const uint8_t> bytes) {
  const Outcome whole = Decode(bytes, SIZE_MAX);
  CheckOutcome(bytes, whole);
  // A pipe may hand over any number of bytes a read; 1 to 16 here.
  const Outcome piecewise = Decode(bytes, 1 + bytes.size() % 16);
  fuzz::Require(whole.out_of_memory == piecewise.out_of_memory,
                "out of memory alike for any read sizes");
  if (whole.out_of_memory) return;
  fuzz::Require(whole.error == piecewise.error, "same error for any read sizes");
  fuzz::Require(whole.image.has_value() == piecewise.image.has_value(),
                "same success for any read sizes");
  if (whole.image) {
    fuzz::Require(whole.consumed == piecewise.consumed, "same bytes read for any read sizes");
    fuzz::Require(SameImage(*whole.image, *piecewise.image), "same image for any read sizes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> input(data, size);
  CheckDecoding(input);
  const std::vector<uint8_t> repaired = fuzz::WithChecksumsRepaired(input);
  if (!std::equal(repaired.begin(), repaired.end(), input.begin(), input.end())) {
    CheckDecoding(repaired);
  }
  return 0;
}
