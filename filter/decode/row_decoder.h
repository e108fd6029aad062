#pragma once

#include <cstdint>

#include "filter/decode/chunk_reader.h"
#include "filter/decode/image_format.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"

namespace filter {

// Decodes the image data that starts in the current IDAT chunk, whose header
// has been read: the zlib stream, the rows of every pass and the check that
// the data ends with the last row, up to the CRC of the chunk where the data
// ended.
Expected<DecodedImage> DecodeImageData(ChunkReader& chunks, uint32_t first_length,
                                       const ImageHeader& header, const TransparencyKey& key,
                                       const PaletteChunks& palette);

}  // namespace filter
