#pragma once

#include <concepts>
#include <cstdint>

namespace filter {

// The read-out of a colour: four 16-bit alpha-premultiplied channels held in
// 32-bit words, so arithmetic on them stays unsigned 32-bit.
struct Premul {
  uint32_t r, g, b, a;
  bool operator==(const Premul&) const = default;
};

// Anything whose Premul16 read-out can be taken.
template <class T>
concept Color = requires(const T& c) {
  { c.Premul16() } -> std::same_as<Premul>;
};

struct Gray8 {
  uint8_t Y;
  Premul Premul16() const {
    const uint32_t y = Y * 257u;
    return {y, y, y, 65535};
  }
};

struct Gray16 {
  uint16_t Y;
  Premul Premul16() const { return {Y, Y, Y, 65535}; }
};

// Alpha-premultiplied 8-bit channels; a colour channel may exceed alpha.
struct RGBA8 {
  uint8_t R, G, B, A;
  Premul Premul16() const { return {R * 257u, G * 257u, B * 257u, A * 257u}; }
  bool operator==(const RGBA8&) const = default;
};

// A read-out reduced to 8 bits a channel: the low byte of each is dropped,
// so 8-bit colours come back exactly.
inline RGBA8 Reduce8(const Premul& p) {
  return {static_cast<uint8_t>(p.r >> 8), static_cast<uint8_t>(p.g >> 8),
          static_cast<uint8_t>(p.b >> 8), static_cast<uint8_t>(p.a >> 8)};
}

// Straight (not premultiplied) 8-bit channels.
struct StraightRGBA8 {
  uint8_t R, G, B, A;
  Premul Premul16() const {
    const uint32_t a = A;
    return {R * 257u * a / 255u, G * 257u * a / 255u, B * 257u * a / 255u, a * 257u};
  }
  bool operator==(const StraightRGBA8&) const = default;
};

struct RGBA16 {
  uint16_t R, G, B, A;
  Premul Premul16() const { return {R, G, B, A}; }
};

struct StraightRGBA16 {
  uint16_t R, G, B, A;
  Premul Premul16() const {
    const uint32_t a = A;
    return {R * a / 65535u, G * a / 65535u, B * a / 65535u, a};
  }
};

}  // namespace filter
