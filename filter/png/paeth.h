#pragma once

#include <algorithm>
#include <cstdint>

namespace filter {

// PNG's Paeth predictor of the bytes a (left), b (up) and c (upper left),
// each 0 to 255: the one nearest to a + b - c, ties going to a, then b.
// Written for the compilers as much as for the reader: the comparisons are
// selects, so the scalar form has no branch, and the differences pa, pb and
// pc (|p - a|, |p - b| and |p - c|, where p = a + b - c) are 16-bit numbers
// (all lie within ±510), so the encoder's loops over it vectorise with
// 16-bit lanes rather than 32-bit ones, in half the time.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const auto b_minus_c = static_cast<int16_t>(b - c);
  const auto a_minus_c = static_cast<int16_t>(a - c);
  const auto sum = static_cast<int16_t>(b_minus_c + a_minus_c);  // p - c, where p = a + b - c
  const int16_t pa = std::max(b_minus_c, static_cast<int16_t>(-b_minus_c));
  const int16_t pb = std::max(a_minus_c, static_cast<int16_t>(-a_minus_c));
  const int16_t pc = std::max(sum, static_cast<int16_t>(-sum));
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>(((pa <= pb) & (pa <= pc)) ? a : b_or_c);
}

}  // namespace filter
