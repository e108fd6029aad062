#pragma once

// The encoder's pixel loop: an image's colours to the samples of the output
// form, compiled for each pair of image type and form so that it sees
// through the image's At. It is picked once an image.

#include <cstddef>
#include <cstdint>

#include "filter/encode/encode_rows.h"
#include "filter/encode/encoding_plan.h"
#include "filter/encode/output_form.h"
#include "filter/image/image_concept.h"

namespace filter {

// Whether (x, y) lies inside bounds, in the form of the decoded kinds' own
// check; the differences are taken modulo 2^64, as the size check takes them.
inline bool InsideBounds(const Rect& bounds, int64_t x, int64_t y) {
  const auto offset = [](int64_t v, int64_t min) {
    return static_cast<uint64_t>(v) - static_cast<uint64_t>(min);
  };
  return offset(x, bounds.MinX) < offset(bounds.MaxX, bounds.MinX) &&
         offset(y, bounds.MinY) < offset(bounds.MaxY, bounds.MinY);
}

// One row of image in form F, each pixel read once through At. What it
// needs comes as arguments rather than members, and samples is restrict, so
// that the byte stores into it do not make it reload them per pixel. Every
// pixel it is asked for lies inside the image's bounds (the row and width
// come from the checked bounds), and the compiler is told so: that drops
// At's own bounds check and the address arithmetic behind it from the loop,
// a third to a half of its instructions. UBSan's unreachable check traps
// should a caller ever break it.
template <OutputForm F, Image I>
void ConvertRow(const I& image, int64_t min_x, int64_t y, uint32_t width,
                uint8_t* __restrict samples) {
  constexpr std::size_t kBytesPerPixel = Describe(F).bytes_per_pixel;
  const Rect bounds = image.Bounds();
  for (uint32_t column = 0; column < width; ++column) {
    const int64_t x = min_x + column;
    if (!InsideBounds(bounds, x, y)) __builtin_unreachable();
    StoreSamples<F>(samples + std::size_t{column} * kBytesPerPixel, image.At(x, y));
  }
}

// The rows of an image in the planned form, through the row function for
// that form, picked once here. The width comes from the checked bounds, so a
// row holds whatever the image answers. The plan is the image's own and rows
// are asked for below its height, which ConvertRow counts on.
template <Image I>
class ImageRows final : public RowSource {
 public:
  ImageRows(const I& image, const EncodingPlan& plan)
      : image_(image),
        bounds_(image.Bounds()),
        width_(plan.size.width),
        convert_(RowFunctionFor(plan.form)) {}

  void Convert(uint32_t row, uint8_t* samples) override {
    convert_(image_, bounds_.MinX, bounds_.MinY + row, width_, samples);
  }

 private:
  using RowFunction = void (*)(const I&, int64_t, int64_t, uint32_t, uint8_t*);

  static RowFunction RowFunctionFor(OutputForm form) {
    switch (form) {
      case OutputForm::Gray8:
        return &ConvertRow<OutputForm::Gray8, I>;
      case OutputForm::Gray16:
        return &ConvertRow<OutputForm::Gray16, I>;
      case OutputForm::RGB8:
        return &ConvertRow<OutputForm::RGB8, I>;
      case OutputForm::RGBA8:
        return &ConvertRow<OutputForm::RGBA8, I>;
      case OutputForm::RGB16:
        return &ConvertRow<OutputForm::RGB16, I>;
      case OutputForm::RGBA16:
        break;
    }
    return &ConvertRow<OutputForm::RGBA16, I>;
  }

  const I& image_;
  Rect bounds_;
  uint32_t width_;
  RowFunction convert_;
};

}  // namespace filter
