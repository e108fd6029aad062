#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/decode/image_format.h"
#include "filter/image/color_model.h"

namespace filter {

// The decoded kinds that rows can be stored as.
enum class StoredKind : uint8_t {
  kGray8Image,
  kGray16Image,
  kRGBA8Image,
  kRGBA16Image,
  kStraightRGBA8Image,
  kStraightRGBA16Image,
  kIndexedImage,
};

// Turns the unfiltered samples of one row into stored pixels of the decoded
// kind: sub-byte grey scaled to 8 bits, the transparency key applied, grey
// with alpha spread to (Y, Y, Y, A), indices counted into the palette.
class ScanlineUnpacker {
 public:
  // palette is the indexed image's palette, whose length grows to cover
  // every index met; null for the other colour types.
  ScanlineUnpacker(const ImageHeader& header, const TransparencyKey& key, Palette* palette);

  // Writes `count` pixels of `raw` to dst, one every dst_step bytes.
  void Unpack(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t dst_step) const {
    unpack_(*this, raw, count, dst, dst_step);
  }

  // The decoded kind of an image with this header and key.
  static StoredKind KindFor(const ImageHeader& header, const TransparencyKey& key);
  // True when the stored pixels of a row are exactly its raw bytes.
  static bool StoresRawRows(const ImageHeader& header, const TransparencyKey& key);

 private:
  using UnpackFn = void (*)(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                            std::size_t);
  template <int Depth>
  static void Gray(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*, std::size_t);
  template <int Depth>
  static void KeyedGray(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                        std::size_t);
  static void KeyedGray16(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                          std::size_t);
  static void KeyedRGB8(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                        std::size_t);
  static void KeyedRGB16(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                         std::size_t);
  static void GrayAlpha8(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                         std::size_t);
  static void GrayAlpha16(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*,
                          std::size_t);
  template <int Depth>
  static void Indices(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*, std::size_t);
  template <std::size_t Bytes>
  static void Copy(const ScanlineUnpacker&, const uint8_t*, std::size_t, uint8_t*, std::size_t);

  // One row of the table that decides, for each colour type, bit depth and
  // presence of a key, the stored kind and how a row becomes stored pixels.
  struct Form {
    uint8_t color_type;
    uint8_t bit_depth;
    bool keyed;
    StoredKind kind;
    bool raw_rows;
    UnpackFn unpack;
  };
  static const Form& FormFor(const ImageHeader& header, const TransparencyKey& key);

  UnpackFn unpack_;
  TransparencyKey key_;
  Palette* palette_;
};

}  // namespace filter
