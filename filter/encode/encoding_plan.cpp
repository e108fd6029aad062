#include "filter/encode/encoding_plan.h"

#include <new>

namespace filter {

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

std::size_t RowBytes(const EncodingPlan& plan) {
  return std::size_t{plan.size.width} * Describe(plan.form).bytes_per_pixel;
}

std::size_t FilteredRowsSize(const EncodingPlan& plan) {
  // A row, width × bytes per pixel, stays below 2^35, so only the product
  // with the height can overflow.
  const uint64_t row = 1 + uint64_t{RowBytes(plan)};
  uint64_t total = 0;
  if (__builtin_mul_overflow(row, uint64_t{plan.size.height}, &total) || total > SIZE_MAX) {
    throw std::bad_alloc();
  }
  return static_cast<std::size_t>(total);
}

}  // namespace filter
