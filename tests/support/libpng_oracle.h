#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace filter::test {

// A PNG datastream as libpng reads it: an independent oracle for our decoder
// and for the files our encoder writes.
struct LibpngImage {
  bool ok = false;
  std::string error;  // libpng's message when !ok
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  int channels = 0;               // samples per pixel in `samples`
  std::vector<uint16_t> samples;  // row-major, channels per pixel

  uint16_t Sample(uint32_t x, uint32_t y, int c) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
  }
};

// The samples exactly as the file stores them (palette indices stay indices,
// sub-byte samples one per element, unscaled), deinterlaced.
LibpngImage LibpngReadRaw(std::span<const uint8_t> png);

// Straight RGBA at 16 bits: palette, grey and tRNS expanded, 8-bit samples
// scaled by 257. No gamma or other colour handling.
LibpngImage LibpngReadRGBA16(std::span<const uint8_t> png);

// The header and each row's bytes exactly as the file stores them, handed
// to `row` one at a time, so that an image too large to hold can be checked.
// `samples` stays empty. Not for interlaced files.
LibpngImage LibpngForEachRow(std::span<const uint8_t> png,
                             const std::function<void(uint32_t y, std::span<const uint8_t>)>& row);

}  // namespace filter::test
