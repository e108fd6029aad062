#pragma once

// The output forms and what the chunks and the row filter need of each;
// which form an image takes and a colour's samples in it are the
// templates' (encode_png.h).

#include <cstddef>
#include <cstdint>

namespace filter {

// The six sample layouts the encoder writes.
enum class OutputForm : uint8_t { Gray8, Gray16, RGB8, RGBA8, RGB16, RGBA16 };

struct OutputFormInfo {
  uint8_t bit_depth;
  uint8_t color_type;
  std::size_t bytes_per_pixel;
};

constexpr OutputFormInfo Describe(OutputForm form) {
  switch (form) {
    case OutputForm::Gray8:
      return {8, 0, 1};
    case OutputForm::Gray16:
      return {16, 0, 2};
    case OutputForm::RGB8:
      return {8, 2, 3};
    case OutputForm::RGBA8:
      return {8, 6, 4};
    case OutputForm::RGB16:
      return {16, 2, 6};
    case OutputForm::RGBA16:
      return {16, 6, 8};
  }
  return {8, 0, 1};
}

}  // namespace filter
