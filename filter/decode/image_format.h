#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/image/color_model.h"
#include "filter/png/filter_type.h"

namespace filter {

// The colour types of IHDR that the decoder knows; IHDR refuses the others
// together with their bit depth.
enum ColorType : uint8_t {
  kGreyscale = 0,
  kTruecolour = 2,
  kIndexed = 3,
  kGreyscaleAlpha = 4,
  kTruecolourAlpha = 6,
};

// What IHDR says about the image, once its checks have passed.
struct ImageHeader {
  int64_t width = 0;
  int64_t height = 0;
  uint8_t bit_depth = 0;
  uint8_t color_type = 0;
  bool interlaced = false;

  int Channels() const {
    switch (color_type) {
      case kTruecolour:
        return 3;
      case kGreyscaleAlpha:
        return 2;
      case kTruecolourAlpha:
        return 4;
      default:
        return 1;
    }
  }
  int BitsPerPixel() const { return bit_depth * Channels(); }
  // The distance to the byte on the left that the row filters use.
  filter::FilterDistance FilterDistance() const {
    return static_cast<filter::FilterDistance>((BitsPerPixel() + 7) / 8);
  }
  // Bytes of a row of `pixels` pixels, without its filter-type byte. At most
  // 2^31 pixels of 64 bits: no overflow in 64 bits.
  uint64_t RowBytes(int64_t pixels) const {
    return (static_cast<uint64_t>(pixels) * static_cast<uint64_t>(BitsPerPixel()) + 7) / 8;
  }
};

// The tRNS key of a greyscale (value[0]) or truecolour (red, green, blue)
// image.
struct TransparencyKey {
  bool present = false;
  uint16_t value[3] = {0, 0, 0};
};

// What PLTE and tRNS give an indexed image: the colours of its palette, and
// how many entries each chunk names. The palette's length is settled once,
// when the pixels are decoded: the most entries a chunk names, or one more
// than the largest index if that is more.
struct PaletteChunks {
  Palette colours;
  std::size_t plte_entries = 0;
  std::size_t trns_entries = 0;
};

}  // namespace filter
