#pragma once

#include "filter/decode/idat_reader.h"
#include "filter/decode/image_format.h"
#include "filter/error.h"
#include "filter/image/color_model.h"
#include "filter/image/decoded_images.h"

namespace filter {

// Decodes the image data that starts in the current IDAT chunk: the zlib
// stream, the rows of every pass and the check that the data ends with the
// last row. It leaves the CRC field of the chunk where the data ended unread.
Expected<DecodedImage> DecodeImageData(IdatReader& idat, const ImageHeader& header,
                                       const TransparencyKey& key, const Palette& palette);

}  // namespace filter
