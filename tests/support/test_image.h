#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/image/image_concept.h"

namespace filter::test {

// An image of the tests' own: any bounds, any model, pixels given row by row,
// and a count of the calls of At.
template <Color C>
class TestImage {
 public:
  TestImage(Rect bounds, filter::ColorModel model, std::vector<C> pixels)
      : bounds_(bounds), model_(model), pixels_(std::move(pixels)) {}

  // A width × height image at the origin, every pixel the same colour.
  TestImage(int64_t width, int64_t height, filter::ColorModel model, C fill)
      : TestImage(Rect{0, 0, width, height}, model,
                  std::vector<C>(static_cast<std::size_t>(width * height), fill)) {}

  C At(int64_t x, int64_t y) const {
    ++at_calls_;
    return pixels_.at(Index(x, y));
  }
  Rect Bounds() const { return bounds_; }
  filter::ColorModel ColorModel() const { return model_; }

  C& Pixel(int64_t x, int64_t y) { return pixels_.at(Index(x, y)); }
  int64_t at_calls() const { return at_calls_; }
  void ResetCalls() { at_calls_ = 0; }

 private:
  std::size_t Index(int64_t x, int64_t y) const {
    const int64_t width = bounds_.MaxX - bounds_.MinX;
    return static_cast<std::size_t>((y - bounds_.MinY) * width + (x - bounds_.MinX));
  }

  Rect bounds_;
  filter::ColorModel model_;
  std::vector<C> pixels_;
  mutable int64_t at_calls_ = 0;
};

}  // namespace filter::test
