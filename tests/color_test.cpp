/*
 * Pins the read-out of each colour kind to 16-bit premultiplied channels, with zero, partial and
 * full alpha.
 */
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

}  // namespace
}  // namespace filter
