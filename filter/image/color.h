#pragma once

#include <array>
#include <concepts>
#include <cstddef>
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
constexpr RGBA8 Reduce8(const Premul& p) {
  return {static_cast<uint8_t>(p.r >> 8), static_cast<uint8_t>(p.g >> 8),
          static_cast<uint8_t>(p.b >> 8), static_cast<uint8_t>(p.a >> 8)};
}

// Straight (not premultiplied) 8-bit channels.
struct StraightRGBA8 {
  uint8_t R, G, B, A;
  constexpr Premul Premul16() const {
    const uint32_t a = A;
    return {R * 257u * a / 255u, G * 257u * a / 255u, B * 257u * a / 255u, a * 257u};
  }
  bool operator==(const StraightRGBA8&) const = default;
};

// Any colour's read-out reduced to 8 bits a channel.
template <Color C>
inline RGBA8 Premul8(const C& c) {
  return Reduce8(c.Premul16());
}

// Reduce8 of a straight 8-bit channel V's read-out over alpha A, at
// A * 256 + V: the division by 255 a multiplication would cost per channel.
extern const std::array<uint8_t, 65536> kPremultiplied8;

// Premul8 for a straight 8-bit colour, by table.
inline RGBA8 Premul8(const StraightRGBA8& c) {
  const uint8_t* const over_alpha = kPremultiplied8.data() + std::size_t{c.A} * 256;
  return {over_alpha[c.R], over_alpha[c.G], over_alpha[c.B], c.A};
}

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
