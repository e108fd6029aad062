#pragma once

#include <array>
#include <cstdint>

namespace filter {

// One of the seven Adam7 passes: the pixels it holds start at (x0, y0) and
// lie dx apart in a row and dy apart in a column.
struct Adam7Pass {
  int x0, y0, dx, dy;

  // The pass's width or height for an image extent, 0 when the offset is not
  // below the extent.
  static int64_t Extent(int64_t size, int offset, int step) {
    return size > offset ? (size - offset + step - 1) / step : 0;
  }
  int64_t Width(int64_t image_width) const { return Extent(image_width, x0, dx); }
  int64_t Height(int64_t image_height) const { return Extent(image_height, y0, dy); }
};

inline constexpr std::array<Adam7Pass, 7> kAdam7Passes = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

}  // namespace filter
