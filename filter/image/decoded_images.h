#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "filter/image/color.h"
#include "filter/image/color_model.h"
#include "filter/image/image_concept.h"
#include "filter/image/large_buffer.h"
#include "filter/image/memory_size.h"
#include "filter/png/big_endian.h"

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

// How each decoded kind stores a pixel, reads it back as a colour, and what
// it returns outside its bounds.
struct Gray8Layout {
  static constexpr std::size_t kBytes = 1;
  static constexpr ColorModel kModel = Gray8Model;
  static Gray8 Load(const uint8_t* p) { return {p[0]}; }
  static Gray8 Zero() { return {0}; }
};

struct Gray16Layout {
  static constexpr std::size_t kBytes = 2;
  static constexpr ColorModel kModel = Gray16Model;
  static Gray16 Load(const uint8_t* p) { return {LoadBig16(p)}; }
  static Gray16 Zero() { return {0}; }
};

// Truecolour 8 is always opaque, so only R, G, B are stored.
struct RGBA8Layout {
  static constexpr std::size_t kBytes = 3;
  static constexpr ColorModel kModel = RGBA8Model;
  static RGBA8 Load(const uint8_t* p) { return {p[0], p[1], p[2], 255}; }
  static RGBA8 Zero() { return {0, 0, 0, 0}; }
};

// Truecolour 16 is always opaque: R, G, B big-endian.
struct RGBA16Layout {
  static constexpr std::size_t kBytes = 6;
  static constexpr ColorModel kModel = RGBA16Model;
  static RGBA16 Load(const uint8_t* p) {
    return {LoadBig16(p), LoadBig16(p + 2), LoadBig16(p + 4), 65535};
  }
  static RGBA16 Zero() { return {0, 0, 0, 0}; }
};

struct StraightRGBA8Layout {
  static constexpr std::size_t kBytes = 4;
  static constexpr ColorModel kModel = StraightRGBA8Model;
  static StraightRGBA8 Load(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
  static StraightRGBA8 Zero() { return {0, 0, 0, 0}; }
};

// R, G, B, A big-endian.
struct StraightRGBA16Layout {
  static constexpr std::size_t kBytes = 8;
  static constexpr ColorModel kModel = StraightRGBA16Model;
  static StraightRGBA16 Load(const uint8_t* p) {
    return {LoadBig16(p), LoadBig16(p + 2), LoadBig16(p + 4), LoadBig16(p + 6)};
  }
  static StraightRGBA16 Zero() { return {0, 0, 0, 0}; }
};

// A decoded image whose pixels are stored as Layout says.
template <class Layout>
class StoredImage {
 public:
  using Pixel = decltype(Layout::Load(nullptr));
  static constexpr std::size_t kStoredBytesPerPixel = Layout::kBytes;

  // room: pixel memory around the pixels, for the decoder's and the
  // encoder's use.
  StoredImage(int64_t width, int64_t height, PixelRoom room = {})
      : pixels_(width, height, Layout::kBytes, room) {}

  Pixel At(int64_t x, int64_t y) const {
    if (!pixels_.Contains(x, y)) return Layout::Zero();
    return Layout::Load(pixels_.Row(y) + static_cast<std::size_t>(x) * Layout::kBytes);
  }
  Rect Bounds() const { return {0, 0, pixels_.width(), pixels_.height()}; }
  filter::ColorModel ColorModel() const { return Layout::kModel; }

  PixelRows& Pixels() { return pixels_; }
  const PixelRows& Pixels() const { return pixels_; }

 private:
  PixelRows pixels_;
};

using Gray8Image = StoredImage<Gray8Layout>;
using Gray16Image = StoredImage<Gray16Layout>;
using RGBA8Image = StoredImage<RGBA8Layout>;
using RGBA16Image = StoredImage<RGBA16Layout>;
using StraightRGBA8Image = StoredImage<StraightRGBA8Layout>;
using StraightRGBA16Image = StoredImage<StraightRGBA16Layout>;

// An indexed-colour image: one index byte a pixel and the palette they name.
// The palette lives on the heap so that the model's reference to it survives
// moves of the image.
class IndexedImage {
 public:
  static constexpr std::size_t kStoredBytesPerPixel = 1;

  IndexedImage(int64_t width, int64_t height, const filter::Palette& palette, PixelRoom room = {})
      : pixels_(width, height, 1, room), palette_(std::make_unique<filter::Palette>(palette)) {}
  // With an empty palette, which its owner sets.
  IndexedImage(int64_t width, int64_t height, PixelRoom room)
      : IndexedImage(width, height, filter::Palette(), room) {}

  StraightRGBA8 At(int64_t x, int64_t y) const {
    if (!pixels_.Contains(x, y)) return palette_->entries[0];
    return palette_->entries[pixels_.Row(y)[x]];
  }
  Rect Bounds() const { return {0, 0, pixels_.width(), pixels_.height()}; }
  filter::ColorModel ColorModel() const { return PaletteModel(*palette_); }

  PixelRows& Pixels() { return pixels_; }
  const PixelRows& Pixels() const { return pixels_; }
  filter::Palette& Palette() { return *palette_; }
  const filter::Palette& Palette() const { return *palette_; }

 private:
  PixelRows pixels_;
  std::unique_ptr<filter::Palette> palette_;
};

// Every kind that decoding can give; the run visits it once.
using DecodedImage = std::variant<Gray8Image, Gray16Image, RGBA8Image, RGBA16Image,
                                  StraightRGBA8Image, StraightRGBA16Image, IndexedImage>;

}  // namespace filter
