/*
 * Decodes a PNG held in memory and flattens its pixels, row by row from the top, into one list of
 * 16-bit values, whichever image type the decoder returns. On failure only the error text is set,
 * and ok stays false.
 */
#include "support/decoded_samples.h"

#include <type_traits>
#include <variant>

#include "filter/decode/decode_png.h"
#include "filter/png/big_endian.h"
#include "support/memory_stream.h"

namespace filter::test {
namespace {

template <class Kind>
constexpr bool kSixteenBit =
    std::is_same_v<Kind, Gray16Image> || std::is_same_v<Kind, RGBA16Image> ||
    std::is_same_v<Kind, StraightRGBA16Image>;

}  // namespace

DecodedSamples DecodeSamples(std::span<const uint8_t> png, std::size_t max_read) {
  MemorySource source(png, max_read);
  Expected<DecodedImage> decoded = DecodePng(source);
  DecodedSamples result;
  if (!decoded) {
    result.error = decoded.error().Text();
    return result;
  }
  result.ok = true;
  result.kind = decoded->index();
  std::visit(
      [&](const auto& image) {
        using Kind = std::decay_t<decltype(image)>;
        const PixelRows& rows = image.Pixels();
        for (int64_t y = 0; y < rows.height(); ++y) {
          const uint8_t* row = rows.Row(y);
          if constexpr (kSixteenBit<Kind>) {
            // Two bytes make one sample, high byte first: 0x12, 0x34 gives 0x1234.
            for (std::size_t i = 0; i < rows.stride(); i += 2) {
              result.samples.push_back(LoadBig16(row + i));
            }
          } else {
            // Bytes are widened without scaling, so 255 stays 255.
            result.samples.insert(result.samples.end(), row, row + rows.stride());
          }
        }
      },
      *decoded);
  return result;
}

}  // namespace filter::test
