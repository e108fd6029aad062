#include "filter/decode/scanline_unpack.h"

#include <algorithm>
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
    const int shift = static_cast<int>(kPerByte - 1 - i % kPerByte) * Depth;
    return static_cast<uint8_t>((raw[i / kPerByte] >> shift) & ((1 << Depth) - 1));
  }
}

// The factor that repeats a Depth-bit sample to fill 8 bits.
template <int Depth>
constexpr uint8_t kGrayScale = static_cast<uint8_t>(255 / ((1 << Depth) - 1));

}  // namespace

template <int Depth>
void ScanlineUnpacker::Gray(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                            uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, dst += step) {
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
    dst[3] = s == key ? 0 : 255;
  }
}

void ScanlineUnpacker::KeyedGray16(const ScanlineUnpacker& self, const uint8_t* raw,
                                   std::size_t count, uint8_t* dst, std::size_t step) {
  const uint16_t key = self.key_.value[0];
  for (std::size_t i = 0; i < count; ++i, raw += 2, dst += step) {
    const uint8_t alpha = LoadBig16(raw) == key ? 0 : 255;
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
    dst[3] = raw[0] == r && raw[1] == g && raw[2] == b ? 0 : 255;
  }
}

void ScanlineUnpacker::KeyedRGB16(const ScanlineUnpacker& self, const uint8_t* raw,
                                  std::size_t count, uint8_t* dst, std::size_t step) {
  const uint16_t* key = self.key_.value;
  for (std::size_t i = 0; i < count; ++i, raw += 6, dst += step) {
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
  if (count > 0) {
    self.palette_->length = std::max<std::size_t>(self.palette_->length, largest + 1u);
  }
}

template <std::size_t Bytes>
void ScanlineUnpacker::Copy(const ScanlineUnpacker&, const uint8_t* raw, std::size_t count,
                            uint8_t* dst, std::size_t step) {
  for (std::size_t i = 0; i < count; ++i, raw += Bytes, dst += step)
    std::memcpy(dst, raw, Bytes);
}

ScanlineUnpacker::ScanlineUnpacker(const ImageHeader& header, const TransparencyKey& key,
                                   Palette* palette)
    : unpack_(Choose(header, key)), key_(key), palette_(palette) {}

bool ScanlineUnpacker::StoresRawRows(const ImageHeader& header, const TransparencyKey& key) {
  switch (header.color_type) {
    case kGreyscale:
      return header.bit_depth >= 8 && !key.present;
    case kTruecolour:
      return !key.present;
    case kTruecolourAlpha:
      return true;
    default:
      return false;
  }
}

ScanlineUnpacker::UnpackFn ScanlineUnpacker::Choose(const ImageHeader& header,
                                                    const TransparencyKey& key) {
  const bool wide = header.bit_depth == 16;
  switch (header.color_type) {
    case kGreyscale:
      if (key.present) {
        switch (header.bit_depth) {
          case 1:
            return KeyedGray<1>;
          case 2:
            return KeyedGray<2>;
          case 4:
            return KeyedGray<4>;
          case 8:
            return KeyedGray<8>;
          default:
            return KeyedGray16;
        }
      }
      switch (header.bit_depth) {
        case 1:
          return Gray<1>;
        case 2:
          return Gray<2>;
        case 4:
          return Gray<4>;
        case 8:
          return Copy<1>;
        default:
          return Copy<2>;
      }
    case kTruecolour:
      if (key.present) return wide ? KeyedRGB16 : KeyedRGB8;
      return wide ? Copy<6> : Copy<3>;
    case kIndexed:
      switch (header.bit_depth) {
        case 1:
          return Indices<1>;
        case 2:
          return Indices<2>;
        case 4:
          return Indices<4>;
        default:
          return Indices<8>;
      }
    case kGreyscaleAlpha:
      return wide ? GrayAlpha16 : GrayAlpha8;
    default:
      return wide ? Copy<8> : Copy<4>;
  }
}

}  // namespace filter
