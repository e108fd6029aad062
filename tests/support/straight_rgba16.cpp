/*
 * Brings every kind of decoded image to one form, four 16-bit samples a pixel, so that it can be
 * compared with libpng's output. StraightRGBA16Samples visits the image variant and widens each
 * pixel, and FirstDifference compares the result sample by sample. ExpectedKind stands apart: it
 * maps PNG header values to the variant index a test should find.
 */
#include "support/straight_rgba16.h"

#include "support/decoded_samples.h"

#include <sstream>
#include <variant>

namespace filter::test {
namespace {

struct Straight16 {
  uint32_t r, g, b, a;
};

Straight16 Widen(Gray8 c) {
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 32896. Grey has no alpha, hence the opaque 65535.
  return {c.Y * 257u, c.Y * 257u, c.Y * 257u, 65535};
}
Straight16 Widen(Gray16 c) {
  return {c.Y, c.Y, c.Y, 65535};
}
Straight16 Widen(RGBA8 c) {
  return {c.R * 257u, c.G * 257u, c.B * 257u, c.A * 257u};
}
Straight16 Widen(StraightRGBA8 c) {
  return {c.R * 257u, c.G * 257u, c.B * 257u, c.A * 257u};
}
Straight16 Widen(RGBA16 c) {
  return {c.R, c.G, c.B, c.A};
}
Straight16 Widen(StraightRGBA16 c) {
  return {c.R, c.G, c.B, c.A};
}

}  // namespace

std::vector<uint16_t> StraightRGBA16Samples(const DecodedImage& decoded) {
  return std::visit(
      [](const auto& image) {
        std::vector<uint16_t> samples;
        const Rect bounds = image.Bounds();
        for (int64_t y = bounds.MinY; y < bounds.MaxY; ++y) {
          for (int64_t x = bounds.MinX; x < bounds.MaxX; ++x) {
            // The type that At returns selects the Widen overload, so an image with another pixel
            // type needs an overload that accepts it.
            const Straight16 p = Widen(image.At(x, y));
            for (uint32_t v : {p.r, p.g, p.b, p.a})
              samples.push_back(static_cast<uint16_t>(v));
          }
        }
        return samples;
      },
      decoded);
}

std::size_t ExpectedKind(int color_type, int bit_depth, bool has_trns) {
  using test::KindIndex;
  // Depths below 16 all count as 8-bit: greyscale at depth 1 without tRNS gives Gray8Image.
  const bool wide = bit_depth == 16;
  const std::size_t straight =
      wide ? KindIndex<StraightRGBA16Image>() : KindIndex<StraightRGBA8Image>();
  switch (color_type) {
    case 0:
      if (has_trns) return straight;
      return wide ? KindIndex<Gray16Image>() : KindIndex<Gray8Image>();
    case 2:
      if (has_trns) return straight;
      return wide ? KindIndex<RGBA16Image>() : KindIndex<RGBA8Image>();
    case 3:
      return KindIndex<IndexedImage>();
    default:
      return straight;
  }
}

std::string FirstDifference(const DecodedImage& ours, const LibpngImage& libpng) {
  const Rect bounds = std::visit([](const auto& image) { return image.Bounds(); }, ours);
  if (bounds != Rect{0, 0, libpng.width, libpng.height}) return "bounds differ";
  const std::vector<uint16_t> mine = StraightRGBA16Samples(ours);
  // The loop below indexes both vectors alike and in steps of four, which relies on these equal
  // sizes.
  if (libpng.channels != 4 || mine.size() != libpng.samples.size()) return "sizes differ";
  for (std::size_t i = 0; i < mine.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (mine[i + c] == libpng.samples[i + c]) continue;
      std::ostringstream out;
      // Sample index to coordinates: at width 4, i = 20 is pixel 5, reported as (1, 1).
      const std::size_t pixel = i / 4;
      out << "pixel (" << pixel % libpng.width << ", " << pixel / libpng.width << ") ours";
      for (std::size_t k = 0; k < 4; ++k)
        out << " " << mine[i + k];
      out << ", libpng";
      for (std::size_t k = 0; k < 4; ++k)
        out << " " << libpng.samples[i + k];
      return out.str();
    }
  }
  return "";
}

}  // namespace filter::test
