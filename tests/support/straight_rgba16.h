#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/image/decoded_images.h"
#include "support/libpng_oracle.h"

namespace filter::test {

// The stored pixels of a decoded image as straight RGBA at 16 bits (8-bit
// channels times 257), row-major, four samples a pixel: the form of
// LibpngReadRGBA16.
std::vector<uint16_t> StraightRGBA16Samples(const DecodedImage& image);

// The index in DecodedImage of the kind made for a colour type, bit depth
// and presence of tRNS.
std::size_t ExpectedKind(int color_type, int bit_depth, bool has_trns);

// Empty when our pixels equal libpng's; else where and how they first differ.
std::string FirstDifference(const DecodedImage& ours, const LibpngImage& libpng);

}  // namespace filter::test
