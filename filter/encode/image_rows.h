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

// One row of image in form F, each pixel read once through At. What it
// needs comes as arguments rather than members, so that the byte stores into
// samples, which may alias anything, do not make it reload them per pixel.
template <OutputForm F, Image I>
void ConvertRow(const I& image, int64_t min_x, int64_t y, uint32_t width, uint8_t* samples) {
  constexpr std::size_t kBytesPerPixel = Describe(F).bytes_per_pixel;
  for (uint32_t column = 0; column < width; ++column)
    StoreSamples<F>(samples + std::size_t{column} * kBytesPerPixel, image.At(min_x + column, y));
}

// The rows of an image in form F. The width comes from the checked bounds,
// so a row holds whatever the image answers.
template <OutputForm F, Image I>
class ImageRows final : public RowSource {
 public:
  ImageRows(const I& image, uint32_t width)
      : image_(image), bounds_(image.Bounds()), width_(width) {}

  void Convert(uint32_t row, uint8_t* samples) override {
    ConvertRow<F>(image_, bounds_.MinX, bounds_.MinY + row, width_, samples);
  }

 private:
  const I& image_;
  Rect bounds_;
  uint32_t width_;
};

// Calls use with the rows of image in form F.
template <OutputForm F, Image I, class Use>
auto UseImageRows(const I& image, uint32_t width, Use& use) {
  ImageRows<F, I> rows(image, width);
  return use(static_cast<RowSource&>(rows));
}

// Calls use with the rows of image in the planned form and returns what it
// returns.
template <Image I, class Use>
auto WithImageRows(const I& image, const EncodingPlan& plan, Use use) {
  const uint32_t width = plan.size.width;
  switch (plan.form) {
    case OutputForm::Gray8:
      return UseImageRows<OutputForm::Gray8>(image, width, use);
    case OutputForm::Gray16:
      return UseImageRows<OutputForm::Gray16>(image, width, use);
    case OutputForm::RGB8:
      return UseImageRows<OutputForm::RGB8>(image, width, use);
    case OutputForm::RGBA8:
      return UseImageRows<OutputForm::RGBA8>(image, width, use);
    case OutputForm::RGB16:
      return UseImageRows<OutputForm::RGB16>(image, width, use);
    case OutputForm::RGBA16:
      break;
  }
  return UseImageRows<OutputForm::RGBA16>(image, width, use);
}

}  // namespace filter
