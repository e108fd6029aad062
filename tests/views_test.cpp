/*
 * Checks two pixel views, Negate and Reshade, by reading single points through At and comparing
 * the 8-bit premultiplied result. Negate turns each colour channel v into 255 - v, Reshade adds 19
 * to blue modulo 256, and both keep alpha. A fixed colour source covers the arithmetic and the
 * colour conversions, a recording source covers which points are asked for, and a real image ties
 * both to stored pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "filter/image/decoded_images.h"
#include "filter/negate.h"
#include "filter/reshade.h"

namespace filter {
namespace {

// A source of one colour everywhere, to feed the views each colour kind.
template <Color C>
struct Solid {
  C colour;
  C At(int64_t, int64_t) const { return colour; }
  Rect Bounds() const { return {0, 0, 1, 1}; }
  // The return type is qualified because the method's own name hides it inside the struct. The
  // model stays RGBA8 whatever C is, so the conversions under test must follow from the type At
  // returns.
  filter::ColorModel ColorModel() const { return RGBA8Model; }
};

// A view is a small value: copying it copies the reference, not pixels.
static_assert(sizeof(Negate<RGBA8Image>) == sizeof(void*));
static_assert(sizeof(Reshade<IndexedImage>) == sizeof(void*));
static_assert(Image<Negate<IndexedImage>> && Image<Reshade<StraightRGBA16Image>>);

using AnyColour = std::variant<Gray8, Gray16, RGBA8, StraightRGBA8, RGBA16, StraightRGBA16>;

// Both expected colours are computed from the source after its reduction to 8-bit premultiplied
// form, not from each other.
struct ViewCase {
  const char* name;
  AnyColour source;
  RGBA8 negated;
  RGBA8 reshaded;
};

// Conversion comes before the arithmetic: straight red 200 at alpha 128 becomes 200 * 128 / 255 =
// 100, which Negate turns into 155. Sixteen-bit values keep their high byte, so 511 reads as 1.
const ViewCase kViewCases[] = {
    {"opaque", RGBA8{10, 200, 255, 255}, {245, 55, 0, 255}, {10, 200, 18, 255}},
    {"blue 236 stays below the wrap", RGBA8{1, 2, 236, 255}, {254, 253, 19, 255}, {1, 2, 255, 255}},
    {"blue 237 wraps to 0", RGBA8{1, 2, 237, 255}, {254, 253, 18, 255}, {1, 2, 0, 255}},
    {"fully transparent", RGBA8{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 19, 0}},
    {"channels above alpha kept", RGBA8{255, 255, 255, 128}, {0, 0, 0, 128}, {255, 255, 18, 128}},
    {"16-bit alpha 65280 is 8-bit opaque",
     RGBA16{0, 0, 0, 65280},
     {255, 255, 255, 255},
     {0, 0, 19, 255}},
    {"16-bit alpha 65535", RGBA16{65535, 0, 0, 65535}, {0, 255, 255, 255}, {255, 0, 19, 255}},
    {"16-bit alpha 65279 is not opaque",
     RGBA16{0, 0, 0, 65279},
     {255, 255, 255, 254},
     {0, 0, 19, 254}},
    {"16-bit channel 511 drops its low byte",
     RGBA16{511, 767, 65535, 65535},
     {254, 253, 0, 255},
     {1, 2, 18, 255}},
    {"straight 8-bit reads out premultiplied",
     StraightRGBA8{200, 0, 0, 128},
     {155, 255, 255, 128},
     {100, 0, 19, 128}},
    {"straight 16-bit reads out premultiplied",
     StraightRGBA16{65535, 0, 0, 32768},
     {127, 255, 255, 128},
     {128, 0, 19, 128}},
    {"grey 8", Gray8{77}, {178, 178, 178, 255}, {77, 77, 96, 255}},
    {"grey 8 wrapping blue", Gray8{250}, {5, 5, 5, 255}, {250, 250, 13, 255}},
    {"grey 16 drops its low byte", Gray16{511}, {254, 254, 254, 255}, {1, 1, 20, 255}},
};

TEST(Views, FilterEveryColourKind) {
  for (const ViewCase& c : kViewCases) {
    SCOPED_TRACE(c.name);
    // The generic lambda is instantiated for every alternative of AnyColour, so a colour kind that
    // the views cannot read fails to compile.
    std::visit(
        [&](auto colour) {
          const Solid<decltype(colour)> source{colour};
          EXPECT_EQ((Negate<decltype(source)>{source}.At(0, 0)), c.negated);
          EXPECT_EQ((Reshade<decltype(source)>{source}.At(0, 0)), c.reshaded);
        },
        c.source);
  }
}

// Records where it was asked and answers with a colour made of the point.
struct Probe {
  // Mutable because At is const yet has to log each call.
  mutable std::vector<std::pair<int64_t, int64_t>> asked;
  RGBA8 At(int64_t x, int64_t y) const {
    asked.emplace_back(x, y);
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 100, 50};
  }
  Rect Bounds() const { return {0, 0, 2, 2}; }
  filter::ColorModel ColorModel() const { return RGBA8Model; }
};

TEST(Views, PassPointsOutsideTheBoundsToTheSource) {
  Probe probe;
  const Negate<Probe> negate{probe};
  const Reshade<Probe> reshade{probe};
  // x = -1 narrows to 255, which negates to 0. The extra parentheses keep the commas in the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(negate.At(-1, 7), (RGBA8{0, 248, 155, 50}));
  EXPECT_EQ(reshade.At(int64_t{1} << 40 | 3, -2), (RGBA8{3, 254, 119, 50}));
  const std::vector<std::pair<int64_t, int64_t>> expected = {{-1, 7}, {int64_t{1} << 40 | 3, -2}};
  // Equality of the whole list also shows that each read asks the source exactly once, with 64-bit
  // coordinates intact.
  EXPECT_EQ(probe.asked, expected);
}

TEST(Views, ReadDecodedPixelsAtTheirOwnPoint) {
  RGBA8Image image(2, 2);
  // Three bytes per pixel, no alpha: pixel (1, 0) is 4, 5, 6 and reads back with alpha 255.
  const uint8_t rows[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  for (int y = 0; y < 2; ++y)
    std::copy(rows[y], rows[y] + 6, image.Pixels().Row(y));
  const Negate<RGBA8Image> negate{image};
  const Reshade<RGBA8Image> reshade{image};
  EXPECT_EQ(negate.At(1, 0), (RGBA8{251, 250, 249, 255}));
  EXPECT_EQ(reshade.At(0, 1), (RGBA8{7, 8, 28, 255}));
  // Outside its bounds the image answers transparent black.
  EXPECT_EQ(negate.At(2, 0), (RGBA8{255, 255, 255, 0}));
  EXPECT_EQ(reshade.At(0, -1), (RGBA8{0, 0, 19, 0}));
}

}  // namespace
}  // namespace filter
