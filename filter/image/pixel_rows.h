#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "filter/image/large_buffer.h"
#include "filter/image/memory_size.h"

namespace filter {

// The pixel memory of a decoded image: height rows of width pixels, each
// pixel a fixed number of bytes. It is allocated whole and left untouched, so
// the system commits pages only as rows are written. Sizes are checked by the
// decoder before it gets here (width × height < 2^60, at most 8 bytes a
// pixel), so the products below cannot overflow 64 bits; a size the system
// cannot supply, or that this machine's size_t cannot count, throws
// std::bad_alloc.
//
// Room around the rows is reserved with them and stays untouched until it
// is used: the decoder inflates the filtered rows into the room after the
// last row and unfilters them forward into place, and the encoder, once it
// owns the image, filters its rows into the memory from the room before the
// first row on.
struct PixelRoom {
  std::size_t front = 0;  // bytes before the first row
  std::size_t back = 0;   // bytes after the last row
};

class PixelRows {
 public:
  PixelRows(int64_t width, int64_t height, std::size_t stored_bytes_per_pixel, PixelRoom room = {})
      : width_(width),
        height_(height),
        stride_(MemorySize(static_cast<uint64_t>(width) * stored_bytes_per_pixel)),
        front_(room.front),
        size_(MemorySize(uint64_t{room.front} + uint64_t{stride_} * static_cast<uint64_t>(height) +
                         room.back)),
        bytes_(size_),
        first_row_(bytes_.data() + front_) {}

  int64_t width() const { return width_; }
  int64_t height() const { return height_; }
  std::size_t stride() const { return stride_; }
  bool Contains(int64_t x, int64_t y) const {
    return static_cast<uint64_t>(x) < static_cast<uint64_t>(width_) &&
           static_cast<uint64_t>(y) < static_cast<uint64_t>(height_);
  }
  uint8_t* Row(int64_t y) { return first_row_ + static_cast<std::size_t>(y) * stride_; }
  const uint8_t* Row(int64_t y) const { return first_row_ + static_cast<std::size_t>(y) * stride_; }
  // All of the memory, both rooms included; the first row starts FirstRow()
  // bytes into it.
  std::span<uint8_t> Memory() { return {bytes_.data(), size_}; }
  std::size_t FirstRow() const { return front_; }

  // Makes sure of at least `front` bytes before the first row and `size`
  // bytes in all, moving the rows into new memory when they are short; what
  // the room held is not kept.
  void EnsureRoom(std::size_t front, std::size_t size) {
    if (front <= front_ && size <= size_) return;
    const std::size_t rows = stride_ * static_cast<std::size_t>(height_);
    const std::size_t new_size = std::max(size, front + rows);
    LargeBuffer moved(new_size);
    std::memcpy(moved.data() + front, Row(0), rows);
    bytes_ = std::move(moved);
    front_ = front;
    size_ = new_size;
    first_row_ = bytes_.data() + front_;
  }

 private:
  int64_t width_;
  int64_t height_;
  std::size_t stride_;
  std::size_t front_;
  std::size_t size_;
  LargeBuffer bytes_;
  // Where row 0 starts; the block stays where it is when PixelRows moves.
  uint8_t* first_row_;
};

}  // namespace filter
