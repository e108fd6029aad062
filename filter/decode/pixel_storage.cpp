/*
 * Chooses how an image is stored from its colour type, bit depth and whether a key is present, and
 * holds the row unpackers that the choice names. The unpackers share one signature, so the table
 * can hold them as plain function pointers. Each reads its raw samples packed and advances dst by
 * step, writing only the bytes of its own pixels, so the passes of an interlaced image can fill in
 * between one another.
 */
#include "filter/decode/pixel_storage.h"

#include <algorithm>
#include <cstring>

#include "filter/png/big_endian.h"
#include "filter/report/internal_fault.h"

namespace filter {
namespace {

// Sample i of a row of Depth-bit samples, leftmost in the high bits.
template <int Depth>
inline uint8_t SampleAt(const uint8_t* raw, std::size_t i) {
  if constexpr (Depth == 8) {
    return raw[i];
  } else {
    constexpr std::size_t kPerByte = 8 / Depth;
    // With Depth 2 and i = 5 there are 4 samples to a byte: byte 1, shift (4 - 1 - 1) * 2 = 4, so
    // bits 5 and 4.
    const int shift = static_cast<int>(kPerByte - 1 - i % kPerByte) * Depth;
    return static_cast<uint8_t>((raw[i / kPerByte] >> shift) & ((1 << Depth) - 1));
  }
}

// The factor that repeats a Depth-bit sample to fill 8 bits.
template <int Depth>
constexpr uint8_t kGrayScale = static_cast<uint8_t>(255 / ((1 << Depth) - 1));

template <int Depth>
uint8_t Gray(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
             const TransparencyKey&) {
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    // The factor is 255, 85 or 17 for 1, 2 or 4 bits, so the largest sample lands exactly on 255;
    // a 2-bit 2 becomes 170.
    dst[0] = static_cast<uint8_t>(SampleAt<Depth>(raw, i) * kGrayScale<Depth>);
  }
  return 0;
}

// At depths up to 8 only the key's low byte counts.
template <int Depth>
uint8_t KeyedGray(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                  const TransparencyKey& key) {
  const uint8_t keyed = static_cast<uint8_t>(key.value[0]);
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    const uint8_t s = SampleAt<Depth>(raw, i);
    const uint8_t y = static_cast<uint8_t>(s * kGrayScale<Depth>);
    dst[0] = dst[1] = dst[2] = y;
    // The key is in the image's own depth, so it is compared with the sample before scaling: a
    // 4-bit key of 5 matches sample 5, which is stored as 85.
    dst[3] = s == keyed ? 0 : 255;
  }
  return 0;
}

uint8_t KeyedGray16(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                    const TransparencyKey& key) {
  for (std::size_t i = 0; i < count; ++i, raw += 2, dst += step) {
    const uint8_t alpha = LoadBig16(raw) == key.value[0] ? 0 : 255;
    // Samples keep their big-endian byte order: raw 12 34 becomes 12 34 three times, then the
    // alpha, whose two equal bytes read the same in either order.
    dst[0] = dst[2] = dst[4] = raw[0];
    dst[1] = dst[3] = dst[5] = raw[1];
    dst[6] = dst[7] = alpha;
  }
  return 0;
}

uint8_t KeyedRGB8(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                  const TransparencyKey& key) {
  // One byte of each key value is kept, to compare directly with the 8-bit samples.
  const uint8_t r = static_cast<uint8_t>(key.value[0]);
  const uint8_t g = static_cast<uint8_t>(key.value[1]);
  const uint8_t b = static_cast<uint8_t>(key.value[2]);
  for (std::size_t i = 0; i < count; ++i, raw += 3, dst += step) {
    dst[0] = raw[0];
    dst[1] = raw[1];
    dst[2] = raw[2];
    dst[3] = raw[0] == r && raw[1] == g && raw[2] == b ? 0 : 255;
  }
  return 0;
}

uint8_t KeyedRGB16(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                   const TransparencyKey& key) {
  for (std::size_t i = 0; i < count; ++i, raw += 6, dst += step) {
    // All 16 bits of all three channels must match; a pixel that differs from the key only in a
    // low byte stays opaque.
    const bool keyed = LoadBig16(raw) == key.value[0] && LoadBig16(raw + 2) == key.value[1] &&
                       LoadBig16(raw + 4) == key.value[2];
    std::memcpy(dst, raw, 6);
    dst[6] = dst[7] = keyed ? 0 : 255;
  }
  return 0;
}

uint8_t GrayAlpha8(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                   const TransparencyKey&) {
  for (std::size_t i = 0; i < count; ++i, raw += 2, dst += step) {
    dst[0] = dst[1] = dst[2] = raw[0];
    dst[3] = raw[1];
  }
  return 0;
}

uint8_t GrayAlpha16(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                    const TransparencyKey&) {
  for (std::size_t i = 0; i < count; ++i, raw += 4, dst += step) {
    dst[0] = dst[2] = dst[4] = raw[0];
    dst[1] = dst[3] = dst[5] = raw[1];
    // The alpha comes from the file and is copied in the same byte order as the grey.
    dst[6] = raw[2];
    dst[7] = raw[3];
  }
  return 0;
}

template <int Depth>
uint8_t Indices(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
                const TransparencyKey&) {
  uint8_t largest = 0;
  for (std::size_t i = 0; i < count; ++i, dst += step) {
    const uint8_t index = SampleAt<Depth>(raw, i);
    // The caller takes the maximum over all rows and makes the palette long enough for it, so
    // indices 3, 0, 7 return 7 and lead to at least 8 entries.
    largest = std::max(largest, index);
    dst[0] = index;
  }
  return largest;
}

// Adam7's last pass, half of the pixels, fills whole rows: one copy.
template <std::size_t Bytes>
uint8_t Copy(const uint8_t* raw, std::size_t count, uint8_t* dst, std::size_t step,
             const TransparencyKey&) {
  if (step == Bytes) {
    std::memcpy(dst, raw, count * Bytes);
    return 0;
  }
  // With gaps between the pixels each is copied alone: 3-byte pixels at a step of 6 leave bytes 3
  // to 5 for another pass.
  for (std::size_t i = 0; i < count; ++i, raw += Bytes, dst += step)
    std::memcpy(dst, raw, Bytes);
  return 0;
}

// Wraps a constructor in a function, giving every kind the same pointer type for the table.
template <class Kind>
DecodedImage Make(const ImageHeader& header, PixelRoom room) {
  return Kind(header.width, header.height, room);
}

// Each combination of the first three fields appears once. The last field is true just for the
// Copy rows; those images, when not interlaced, are unfiltered straight into their pixels and the
// unpacker is not called. Indexed 8-bit rows could be copied too, but Copy returns 0 and the
// largest index would be lost.
constexpr PixelStorage kStorage[] = {
    {kGreyscale, 1, false, Make<Gray8Image>, Gray<1>, false},
    {kGreyscale, 2, false, Make<Gray8Image>, Gray<2>, false},
    {kGreyscale, 4, false, Make<Gray8Image>, Gray<4>, false},
    {kGreyscale, 8, false, Make<Gray8Image>, Copy<1>, true},
    {kGreyscale, 16, false, Make<Gray16Image>, Copy<2>, true},
    {kGreyscale, 1, true, Make<StraightRGBA8Image>, KeyedGray<1>, false},
    {kGreyscale, 2, true, Make<StraightRGBA8Image>, KeyedGray<2>, false},
    {kGreyscale, 4, true, Make<StraightRGBA8Image>, KeyedGray<4>, false},
    {kGreyscale, 8, true, Make<StraightRGBA8Image>, KeyedGray<8>, false},
    {kGreyscale, 16, true, Make<StraightRGBA16Image>, KeyedGray16, false},
    {kTruecolour, 8, false, Make<RGBA8Image>, Copy<3>, true},
    {kTruecolour, 16, false, Make<RGBA16Image>, Copy<6>, true},
    {kTruecolour, 8, true, Make<StraightRGBA8Image>, KeyedRGB8, false},
    {kTruecolour, 16, true, Make<StraightRGBA16Image>, KeyedRGB16, false},
    {kIndexed, 1, false, Make<IndexedImage>, Indices<1>, false},
    {kIndexed, 2, false, Make<IndexedImage>, Indices<2>, false},
    {kIndexed, 4, false, Make<IndexedImage>, Indices<4>, false},
    {kIndexed, 8, false, Make<IndexedImage>, Indices<8>, false},
    {kGreyscaleAlpha, 8, false, Make<StraightRGBA8Image>, GrayAlpha8, false},
    {kGreyscaleAlpha, 16, false, Make<StraightRGBA16Image>, GrayAlpha16, false},
    {kTruecolourAlpha, 8, false, Make<StraightRGBA8Image>, Copy<4>, true},
    {kTruecolourAlpha, 16, false, Make<StraightRGBA16Image>, Copy<8>, true},
};

}  // namespace

// The reference is to the static table, so it stays valid. An indexed image has no keyed entry:
// its transparency must not set key.present, or the search falls through to the fault.
const PixelStorage& PixelStorageFor(const ImageHeader& header, const TransparencyKey& key) {
  for (const PixelStorage& storage : kStorage) {
    if (storage.color_type == header.color_type && storage.bit_depth == header.bit_depth &&
        storage.keyed == key.present) {
      return storage;
    }
  }
  // IHDR admits only the pairs of the table, and a key only without alpha
  // or palette.
  DieInternalFault("no pixel storage for the image header");
}

}  // namespace filter
