#pragma once

#include <concepts>
#include <cstdint>

#include "filter/image/color.h"
#include "filter/image/color_model.h"

namespace filter {

// A pixel rectangle: Min inclusive, Max exclusive.
struct Rect {
  int64_t MinX, MinY, MaxX, MaxY;
  bool operator==(const Rect&) const = default;
};

// Anything that gives a colour at a point, its bounds and its colour model.
// The decoded image kinds and the channel-filter views all satisfy it, so a
// consumer templated on it sees through every `At`.
template <class T>
concept Image = requires(const T& image, int64_t x, int64_t y) {
  { image.At(x, y) } -> Color;
  { image.Bounds() } -> std::same_as<Rect>;
  { image.ColorModel() } -> std::same_as<filter::ColorModel>;
};

}  // namespace filter
