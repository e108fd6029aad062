#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/decode/image_format.h"
#include "filter/image/color_model.h"
#include "filter/image/decoded_images.h"

namespace filter {

// Turns the unfiltered samples of one row into `count` stored pixels at dst,
// one every dst_step bytes: sub-byte grey scaled to 8 bits, the
// transparency key applied, grey with alpha spread to (Y, Y, Y, A). Returns
// the largest palette index of the row; 0 for the kinds without a palette.
using UnpackFn = uint8_t (*)(const uint8_t* raw, std::size_t count, uint8_t* dst,
                             std::size_t dst_step, const TransparencyKey& key);

// How the rows of one colour type, bit depth and presence of a key are
// stored: the decoded kind, made by `make`, and the unpacker of its rows.
struct PixelStorage {
  uint8_t color_type;
  uint8_t bit_depth;
  bool keyed;
  // The image at its full size, with room in its pixel memory around its
  // pixels; an indexed image gets its palette once its pixels are decoded.
  DecodedImage (*make)(const ImageHeader& header, PixelRoom room);
  UnpackFn unpack;
  // The stored pixels of a row are exactly its unfiltered bytes, so a
  // stored row's stride is the raw row's bytes.
  bool raw_rows;
};

// The storage of an image with this header and key, from one table.
const PixelStorage& PixelStorageFor(const ImageHeader& header, const TransparencyKey& key);

}  // namespace filter
