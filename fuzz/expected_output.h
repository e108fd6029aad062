#pragma once

// What the programs must write for a decoded image, restated independently
// from the definitions of the colour read-outs, the two channel functions,
// the encoder's choice of output form and its sample conversion. The fuzz
// oracle compares the encoder's output with this; it shares no arithmetic
// with the code under test.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/image/color.h"

namespace fuzz {

// A colour read out as 16-bit premultiplied channels.
struct Readout {
  uint64_t r, g, b, a;
};

Readout ReadOut(filter::Gray8 c);
Readout ReadOut(filter::Gray16 c);
Readout ReadOut(filter::RGBA8 c);
Readout ReadOut(filter::StraightRGBA8 c);
Readout ReadOut(filter::RGBA16 c);
Readout ReadOut(filter::StraightRGBA16 c);

enum class Program { kNegate, kTintwrap };

// The view's colour for a source read-out: 8-bit premultiplied R, G, B, A.
struct ViewColor {
  uint8_t r, g, b, a;
};
ViewColor ViewColorOf(Program program, Readout source);

// The model family of the decoded kind decides the output form, together
// with the opacity of the view.
enum class ModelFamily { kGray8, kGray16, kEightBit, kOther };

struct OutputForm {
  uint8_t color_type;
  uint8_t bit_depth;
  std::size_t bytes_per_pixel;
};
OutputForm FormFor(ModelFamily family, bool every_pixel_opaque);

// Appends the samples of one pixel in the form, big-endian.
void AppendSamples(const OutputForm& form, ViewColor color, std::vector<uint8_t>& row);

}  // namespace fuzz
