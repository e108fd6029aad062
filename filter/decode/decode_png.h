#pragma once

#include "filter/byte_stream.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"

namespace filter {

// Reads one PNG datastream from stream, up to the CRC of its IEND chunk and
// not a byte further, and returns its image or the error that ended it.
// Throws std::bad_alloc when the image does not fit in memory.
Expected<DecodedImage> DecodePng(ByteSource& stream);

}  // namespace filter
