/*
 * Converts rows of unfiltered PNG samples into stored pixels, with the conversion chosen once from
 * a constant table. FormFor looks up the entry for a header and key; the constructor keeps that
 * entry's function pointer, and Unpack calls it for each row without another search. KindFor and
 * StoresRawRows read the same table, so the kind of image a caller allocates agrees with the bytes
 * the unpacker writes. The row functions are static and receive the unpacker as self, through
 * which they reach the key and the palette, the one object they change besides dst.
 */
#include "filter/decode/scanline_unpack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filter/png/big_endian.h"

namespace filter {
namespace {

// Sample i of a row of Depth-bit samples, leftmost in the high bits.
template <int Depth>
inline uint8_t SampleAt(const uint8_t* raw, std::size_t i) {
  if constexpr (Depth == 8) {
    return raw[i];
  } else {
    constexpr std::size_t kPerByte = 8 / Depth;
    // The leftmost sample needs the largest shift: at Depth 4, i = 2 gives byte 1 and shift (1 -
    // 0) * 4 = 4, the high half of raw[1].
    const int shift = static_cast<int>(kPerByte - 1 - i % kPerByte) * Depth;
    return static_cast<uint8_t>((raw[i / kPerByte] >> shift) & ((1 << Depth) - 1));
  }
}

// The factor that repeats a Depth-bit sample to fill 8 bits.
template <int Depth>
constexpr uint8_t kGrayScale = static_cast<uint8_t>(255 / ((1 << Depth) - 1));

}  // namespace

// The body is visible only here, so the table in FormFor is what instantiates each depth. Every
// pixel takes one stored byte, however many samples share a source byte.
template <int Depth>
void ScanlineUnpacker::Gray(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                            uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    // At Depth 4 the factor is 255 / 15 = 17, so the sample 10 is stored as 170 and 15 as 255.
    dst[0] = static_cast<uint8_t>(SampleAt<Depth>(raw, i) * kGrayScale<Depth>);
  }
}

// At depths up to 8 only the key's low byte counts.
template <int Depth>
void ScanlineUnpacker::KeyedGray(const ScanlineUnpacker& self, const uint8_t* raw,
                                 std::size_t count, uint8_t* dst, std::size_t step) {
  const uint8_t key = static_cast<uint8_t>(self.key_.value[0]);
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    const uint8_t s = SampleAt<Depth>(raw, i);
    const uint8_t y = static_cast<uint8_t>(s * kGrayScale<Depth>);
    dst[0] = dst[1] = dst[2] = y;
    // The match uses the sample before scaling, because the key is given at the image's own depth:
    // at Depth 4 a key of 10 would never equal the scaled 170.
    dst[3] = s == key ? 0 : 255;
  }
}

void ScanlineUnpacker::KeyedGray16(const ScanlineUnpacker& self, const uint8_t* raw,
                                   std::size_t count, uint8_t* dst, std::size_t step) {
  const uint16_t key = self.key_.value[0];
  for (std::size_t i = 0; i < count; ++i, raw += 2, dst += step) {
    // The whole 16-bit value is compared; narrowing the key as the shallower depths do would make
    // unrelated greys transparent.
    const uint8_t alpha = LoadBig16(raw) == key ? 0 : 255;
    // The two bytes are copied in source order, high byte first, into each of the three colour
    // channels.
    dst[0] = dst[2] = dst[4] = raw[0];
    dst[1] = dst[3] = dst[5] = raw[1];
    dst[6] = dst[7] = alpha;
  }
}

void ScanlineUnpacker::KeyedRGB8(const ScanlineUnpacker& self, const uint8_t* raw,
                                 std::size_t count, uint8_t* dst, std::size_t step) {
  const uint8_t r = static_cast<uint8_t>(self.key_.value[0]);
  const uint8_t g = static_cast<uint8_t>(self.key_.value[1]);
  const uint8_t b = static_cast<uint8_t>(self.key_.value[2]);
  for (std::size_t i = 0; i < count; ++i, raw += 3, dst += step) {
    dst[0] = raw[0];
    dst[1] = raw[1];
    dst[2] = raw[2];
    // The colour bytes are kept even when the pixel matches and its alpha becomes 0, so a keyed
    // pixel still holds the key's colour.
    dst[3] = raw[0] == r && raw[1] == g && raw[2] == b ? 0 : 255;
  }
}

void ScanlineUnpacker::KeyedRGB16(const ScanlineUnpacker& self, const uint8_t* raw,
                                  std::size_t count, uint8_t* dst, std::size_t step) {
  const uint16_t* key = self.key_.value;
  for (std::size_t i = 0; i < count; ++i, raw += 6, dst += step) {
    // The channels start at offsets 0, 2 and 4, and all three must match in full.
    const bool keyed =
        LoadBig16(raw) == key[0] && LoadBig16(raw + 2) == key[1] && LoadBig16(raw + 4) == key[2];
    std::memcpy(dst, raw, 6);
    dst[6] = dst[7] = keyed ? 0 : 255;
  }
}

void ScanlineUnpacker::GrayAlpha8(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                                  uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, raw += 2, dst += step) {
    dst[0] = dst[1] = dst[2] = raw[0];
    dst[3] = raw[1];
  }
}

void ScanlineUnpacker::GrayAlpha16(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                                   uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, raw += 4, dst += step) {
    // The grey sample fills offsets 0 to 5 as three equal channels, and the alpha sample follows
    // unchanged at 6 and 7.
    dst[0] = dst[2] = dst[4] = raw[0];
    dst[1] = dst[3] = dst[5] = raw[1];
    dst[6] = raw[2];
    dst[7] = raw[3];
  }
}

// An index at or beyond the palette's length takes in the slots up to it.
template <int Depth>
void ScanlineUnpacker::Indices(const ScanlineUnpacker& self, const uint8_t* raw, std::size_t count,
                               uint8_t* dst, std::size_t step) {
  uint8_t largest = 0;
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    const uint8_t index = SampleAt<Depth>(raw, i);
    largest = std::max(largest, index);
    dst[0] = index;
  }
  // A row without pixels has met no index; without this test its initial 0 would lengthen an empty
  // palette to 1.
  if (count > 0) {
    // The length only grows: with 4 entries, a largest index of 9 makes it 10 and a largest index
    // of 2 leaves it at 4. The sum is taken in unsigned int, so index 255 gives 256 and does not
    // wrap. The palette pointer must not be null here.
    self.palette_->length = std::max<std::size_t>(self.palette_->length, largest + 1u);
  }
}

// Pixels go one at a time, so that a step larger than Bytes leaves the bytes between them
// untouched, as interlaced passes need.
template <std::size_t Bytes>
void ScanlineUnpacker::Copy(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                            uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, raw += Bytes, dst += step)
    std::memcpy(dst, raw, Bytes);
}

// This is a member so that the table can name the private row functions and Form.
const ScanlineUnpacker::Form& ScanlineUnpacker::FormFor(const ImageHeader& header,
                                                        const TransparencyKey& key) {
  using enum StoredKind;
  // Static storage lets the function return a reference to an entry. In each entry raw_rows is
  // true exactly where the function is Copy; a caller that relies on it may skip Unpack, so it
  // must stay false wherever samples are scaled, keyed, spread or counted.
  static constexpr Form kForms[] = {
      {kGreyscale, 1, false, kGray8Image, false, Gray<1>},
      {kGreyscale, 2, false, kGray8Image, false, Gray<2>},
      {kGreyscale, 4, false, kGray8Image, false, Gray<4>},
      {kGreyscale, 8, false, kGray8Image, true, Copy<1>},
      {kGreyscale, 16, false, kGray16Image, true, Copy<2>},
      {kGreyscale, 1, true, kStraightRGBA8Image, false, KeyedGray<1>},
      {kGreyscale, 2, true, kStraightRGBA8Image, false, KeyedGray<2>},
      {kGreyscale, 4, true, kStraightRGBA8Image, false, KeyedGray<4>},
      {kGreyscale, 8, true, kStraightRGBA8Image, false, KeyedGray<8>},
      {kGreyscale, 16, true, kStraightRGBA16Image, false, KeyedGray16},
      {kTruecolour, 8, false, kRGBA8Image, true, Copy<3>},
      {kTruecolour, 16, false, kRGBA16Image, true, Copy<6>},
      {kTruecolour, 8, true, kStraightRGBA8Image, false, KeyedRGB8},
      {kTruecolour, 16, true, kStraightRGBA16Image, false, KeyedRGB16},
      {kIndexed, 1, false, kIndexedImage, false, Indices<1>},
      {kIndexed, 2, false, kIndexedImage, false, Indices<2>},
      {kIndexed, 4, false, kIndexedImage, false, Indices<4>},
      {kIndexed, 8, false, kIndexedImage, false, Indices<8>},
      {kGreyscaleAlpha, 8, false, kStraightRGBA8Image, false, GrayAlpha8},
      {kGreyscaleAlpha, 16, false, kStraightRGBA16Image, false, GrayAlpha16},
      {kTruecolourAlpha, 8, false, kStraightRGBA8Image, true, Copy<4>},
      {kTruecolourAlpha, 16, false, kStraightRGBA16Image, true, Copy<8>},
  };
  // No two entries agree in all three fields, so their order does not affect the result.
  for (const Form& form : kForms) {
    if (form.color_type == header.color_type && form.bit_depth == header.bit_depth &&
        form.keyed == key.present) {
      return form;
    }
  }
  // IHDR admits only the pairs of the table, and a key only without alpha
  // or palette.
  std::abort();
}

// The lookup uses the parameter key, since unpack_ is initialized before key_. The key is copied,
// while the palette is only pointed to and must outlive the unpacker.
ScanlineUnpacker::ScanlineUnpacker(const ImageHeader& header, const TransparencyKey& key,
                                   Palette* palette)
    : unpack_(FormFor(header, key).unpack), key_(key), palette_(palette) {}

// Needs no unpacker, so the image can be created first and its palette then handed to the
// constructor.
StoredKind ScanlineUnpacker::KindFor(const ImageHeader& header, const TransparencyKey& key) {
  return FormFor(header, key).kind;
}

// The answer concerns the layout of a row only; interlacing is not looked at, so a caller has to
// check that itself before it treats whole rows as final pixels.
bool ScanlineUnpacker::StoresRawRows(const ImageHeader& header, const TransparencyKey& key) {
  return FormFor(header, key).raw_rows;
}

}  // namespace filter
