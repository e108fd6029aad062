#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/image/color.h"

namespace filter {

// The colours of an indexed image. There is room for every 8-bit index; only
// the first `length` entries are in use. Entries from PLTE are opaque, and an
// opaque straight colour reads out exactly as its premultiplied twin, so one
// colour kind holds both the PLTE and the tRNS entries.
struct Palette {
  Palette() { entries.fill({0, 0, 0, 255}); }

  std::array<StraightRGBA8, 256> entries;
  std::size_t length = 0;
};

// The identity of an image's colour model. Models compare by identity: the
// standard models by kind, a palette model by the palette object it carries.
class ColorModel {
 public:
  enum class Kind : uint8_t {
    Gray8,
    Gray16,
    RGBA8,
    StraightRGBA8,
    RGBA16,
    StraightRGBA16,
    Palette
  };

  constexpr explicit ColorModel(Kind kind) : kind_(kind) {}
  constexpr explicit ColorModel(const filter::Palette& palette)
      : kind_(Kind::Palette), palette_(&palette) {}

  constexpr Kind kind() const { return kind_; }
  // The palette of a palette model; null for every other model.
  constexpr const filter::Palette* palette() const { return palette_; }
  constexpr bool operator==(const ColorModel&) const = default;

 private:
  Kind kind_;
  const filter::Palette* palette_ = nullptr;
};

inline constexpr ColorModel Gray8Model{ColorModel::Kind::Gray8};
inline constexpr ColorModel Gray16Model{ColorModel::Kind::Gray16};
inline constexpr ColorModel RGBA8Model{ColorModel::Kind::RGBA8};
inline constexpr ColorModel StraightRGBA8Model{ColorModel::Kind::StraightRGBA8};
inline constexpr ColorModel RGBA16Model{ColorModel::Kind::RGBA16};
inline constexpr ColorModel StraightRGBA16Model{ColorModel::Kind::StraightRGBA16};

inline ColorModel PaletteModel(const Palette& palette) {
  return ColorModel(palette);
}

}  // namespace filter
