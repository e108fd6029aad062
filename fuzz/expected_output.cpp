/*
 * Works out, pixel by pixel, the sample bytes an encoded image must carry. A source colour passes
 * through ReadOut to 16-bit premultiplied channels, through ViewColorOf to the 8-bit colour a
 * program shows, and through AppendSamples to the end of a byte row. FormFor has to run between
 * the last two, because it needs the opacity of the whole view and AppendSamples needs its depth
 * and colour type. No state is kept between calls.
 */
#include "fuzz/expected_output.h"

namespace fuzz {

Readout ReadOut(filter::Gray8 c) {
  // Times 257 spreads 8 bits evenly over 16: 0 stays 0, 100 becomes 25700 and 255 becomes 65535.
  const uint64_t y = uint64_t{c.Y} * 257;
  return {y, y, y, 65535};
}

Readout ReadOut(filter::Gray16 c) {
  return {c.Y, c.Y, c.Y, 65535};
}

Readout ReadOut(filter::RGBA8 c) {
  return {uint64_t{c.R} * 257, uint64_t{c.G} * 257, uint64_t{c.B} * 257, uint64_t{c.A} * 257};
}

Readout ReadOut(filter::StraightRGBA8 c) {
  const auto premultiplied = [a = uint64_t{c.A}](uint64_t v) { return v * 257 * a / 255; };
  return {premultiplied(c.R), premultiplied(c.G), premultiplied(c.B), uint64_t{c.A} * 257};
}

Readout ReadOut(filter::RGBA16 c) {
  return {c.R, c.G, c.B, c.A};
}

Readout ReadOut(filter::StraightRGBA16 c) {
  const auto premultiplied = [a = uint64_t{c.A}](uint64_t v) { return v * a / 65535; };
  return {premultiplied(c.R), premultiplied(c.G), premultiplied(c.B), c.A};
}

ViewColor ViewColorOf(Program program, Readout source) {
  const auto r = static_cast<uint8_t>(source.r >> 8);
  const auto g = static_cast<uint8_t>(source.g >> 8);
  const auto b = static_cast<uint8_t>(source.b >> 8);
  const auto a = static_cast<uint8_t>(source.a >> 8);
  if (program == Program::kNegate) {
    return {static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g),
            static_cast<uint8_t>(255 - b), a};
  }
  // Blue wraps and is not held to alpha: 250 becomes 13, and a small blue can end above its alpha.
  return {r, g, static_cast<uint8_t>((b + 19) % 256), a};
}

OutputForm FormFor(ModelFamily family, bool every_pixel_opaque) {
  switch (family) {
    case ModelFamily::kGray8:
      return {0, 8, 1};
    case ModelFamily::kGray16:
      return {0, 16, 2};
    case ModelFamily::kEightBit:
      return every_pixel_opaque ? OutputForm{2, 8, 3} : OutputForm{6, 8, 4};
    case ModelFamily::kOther:
      break;
  }
  return every_pixel_opaque ? OutputForm{2, 16, 6} : OutputForm{6, 16, 8};
}

namespace {

void Append8(std::vector<uint8_t>& row, uint64_t v) {
  row.push_back(static_cast<uint8_t>(v));
}

void Append16(std::vector<uint8_t>& row, uint64_t v) {
  row.push_back(static_cast<uint8_t>(v >> 8));
  row.push_back(static_cast<uint8_t>(v));
}

// The weights add up to 65536 and 32768 is half of that, so a shift by 16 rounds to nearest and
// white gives exactly 65535.
uint64_t Luma(uint64_t r, uint64_t g, uint64_t b) {
  return 19595 * r + 38470 * g + 7471 * b + 32768;
}

// A premultiplied 16-bit channel made straight; nothing clamps, so a channel
// above its alpha gives a quotient above 65535.
uint64_t Unpremultiplied(uint64_t c, uint64_t a) {
  return 65535 * c / a;
}

}  // namespace

void AppendSamples(const OutputForm& form, ViewColor color, std::vector<uint8_t>& row) {
  // The view's colours are RGBA8, whose read-out is each channel times 257.
  const uint64_t r = color.r * uint64_t{257}, g = color.g * uint64_t{257},
                 b = color.b * uint64_t{257}, a = color.a * uint64_t{257};
  const bool wide = form.bit_depth == 16;
  if (form.color_type == 0) {
    if (wide) {
      Append16(row, (Luma(r, g, b) >> 16) % 65536);
    } else {
      Append8(row, (Luma(r, g, b) >> 24) % 256);
    }
    return;
  }
  if (form.color_type == 2) {
    for (uint64_t c : {r, g, b})
      wide ? Append16(row, c) : Append8(row, c >> 8);
    return;
  }
  for (uint64_t c : {r, g, b}) {
    uint64_t straight = c;
    if (a == 0) straight = 0;
    // Alpha 0 would divide by zero, and full alpha changes nothing. Channel 200 over alpha 100
    // gives 65535 * 51400 / 25700 = 131070, which the modulo below turns into 65534, or into 255
    // at 8 bits.
    if (a != 0 && a != 65535) straight = Unpremultiplied(c, a);
    wide ? Append16(row, straight % 65536) : Append8(row, (straight >> 8) % 256);
  }
  wide ? Append16(row, a) : Append8(row, a >> 8);
}

}  // namespace fuzz
