#pragma once

#include "filter/color_model.h"
#include "filter/decoded_images.h"
#include "filter/error.h"
#include "filter/idat_reader.h"
#include "filter/image_header.h"

namespace filter {

// Decodes the image data that starts in the current IDAT chunk: the zlib
// stream, the rows of every pass and the check that the data ends with the
// last row. It leaves the CRC field of the chunk where the data ended unread.
Expected<DecodedImage> DecodeImageData(IdatReader& idat, const ImageHeader& header,
                                       const TransparencyKey& key, const Palette& palette);

}  // namespace filter
