/*
 * Tabulates 8-bit premultiplication at compile time, so static initialisers can already use it.
 */
#include "filter/image/color.h"

namespace filter {

constinit const std::array<uint8_t, 65536> kPremultiplied8 = [] {
  std::array<uint8_t, 65536> table{};
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t v = 0; v < 256; ++v) {
      const StraightRGBA8 colour{static_cast<uint8_t>(v), 0, 0, static_cast<uint8_t>(a)};
      // v 200, a 128: 51400 * 128 / 255 = 25800, whose high byte is 100.
      table[a * 256 + v] = Reduce8(colour.Premul16()).R;
    }
  }
  return table;
}();

}  // namespace filter
