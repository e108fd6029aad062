#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace filter::test {

// A picture for libpng to write, as the file will store it.
struct LibpngPicture {
  uint32_t width = 1, height = 1;
  int color_type = 0;  // PNG colour type: 0, 2, 3, 4 or 6
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples{};  // row-major, one per sample; indices for colour type 3
  std::vector<std::array<uint8_t, 3>> palette{};
  std::vector<uint8_t> palette_alpha{};  // tRNS of an indexed picture
};

// The picture as a PNG datastream written by libpng: test inputs from an
// encoder independent of ours.
std::vector<uint8_t> LibpngWrite(const LibpngPicture& picture);

}  // namespace filter::test
