#include "filter/encode/encode_steps.h"

#include <new>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"

namespace filter::encoder_internal {

Expected<ImageSize> CheckImageSize(const Rect& bounds) {
  // Differences taken modulo 2^64, so that no bounds can overflow them.
  const auto width =
      static_cast<int64_t>(static_cast<uint64_t>(bounds.MaxX) - static_cast<uint64_t>(bounds.MinX));
  const auto height =
      static_cast<int64_t>(static_cast<uint64_t>(bounds.MaxY) - static_cast<uint64_t>(bounds.MinY));
  constexpr int64_t kLimit = int64_t{1} << 32;
  if (width <= 0 || height <= 0 || width >= kLimit || height >= kLimit) {
    return Error(ErrorKind::kInvalidImageSize, {width, height});
  }
  return ImageSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

std::size_t FilteredRowsSize(ImageSize size, OutputForm form) {
  // width × bytes per pixel stays below 2^35; only the product with the
  // height can overflow.
  const uint64_t row = 1 + uint64_t{size.width} * Describe(form).bytes_per_pixel;
  uint64_t total = 0;
  if (__builtin_mul_overflow(row, uint64_t{size.height}, &total) || total > SIZE_MAX) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(total);
}

void WriteHeader(ChunkWriter& chunks, ImageSize size, OutputForm form) {
  const OutputFormInfo info = Describe(form);
  uint8_t ihdr[13];
  StoreBig32(ihdr, size.width);
  StoreBig32(ihdr + 4, size.height);
  ihdr[8] = info.bit_depth;
  ihdr[9] = info.color_type;
  ihdr[10] = 0;  // compression: deflate
  ihdr[11] = 0;  // filter method: adaptive
  ihdr[12] = 0;  // no interlace
  chunks.WriteSignature();
  chunks.WriteChunk(kIHDR, ihdr);
}

}  // namespace filter::encoder_internal
