#include "filter/image/color.h"

#include <gtest/gtest.h>

namespace filter {
namespace {

TEST(Premul16, ReadsOutEachColourKind) {
  EXPECT_EQ(Gray8{100}.Premul16(), (Premul{25700, 25700, 25700, 65535}));
  EXPECT_EQ(Gray16{25700}.Premul16(), (Premul{25700, 25700, 25700, 65535}));
  EXPECT_EQ((RGBA8{255, 255, 255, 0}.Premul16()), (Premul{65535, 65535, 65535, 0}));
  // 200 * 257 * 128 / 255 is 25800.8 and the fraction is dropped; alpha is 128 * 257.
  EXPECT_EQ((StraightRGBA8{200, 100, 50, 128}.Premul16()), (Premul{25800, 12900, 6450, 32896}));
  EXPECT_EQ((StraightRGBA8{255, 7, 0, 255}.Premul16()), (Premul{65535, 1799, 0, 65535}));
  // Already premultiplied, so 511 stays although it is above alpha 4.
  EXPECT_EQ((RGBA16{511, 2, 3, 4}.Premul16()), (Premul{511, 2, 3, 4}));
  EXPECT_EQ((StraightRGBA16{65535, 0, 0, 32768}.Premul16()), (Premul{32768, 0, 0, 32768}));
  EXPECT_EQ((StraightRGBA16{65535, 65535, 1, 65535}.Premul16()), (Premul{65535, 65535, 1, 65535}));
}

// The reduced read-out by the read-out's own rule, 257 * V * A / 255 then
// the low byte dropped, for every straight channel over every alpha, in each
// channel's place.
TEST(Premul8, ReducesEachStraightChannelByTheReadOutRule) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t v = 0; v < 256; ++v) {
      const auto reduced = [a](uint32_t c) { return uint8_t(((c * 257 * a) / 255) >> 8); };
      const StraightRGBA8 straight{uint8_t(v), uint8_t(255 - v), uint8_t(v / 3), uint8_t(a)};
      EXPECT_EQ(Premul8(straight),
                (RGBA8{reduced(v), reduced(255 - v), reduced(v / 3), uint8_t(a)}))
          << "V " << v << ", A " << a;
      ASSERT_EQ(Premul8(straight), Reduce8(straight.Premul16()));
    }
  }
}

}  // namespace
}  // namespace filter
