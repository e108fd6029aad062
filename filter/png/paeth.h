#pragma once

#include <cstdint>
#include <cstdlib>

namespace filter {

// PNG's Paeth predictor of the bytes a (left), b (up) and c (upper left),
// each 0 to 255: the one nearest to a + b - c, ties going to a, then b.
// The comparisons are selects, not branches, so loops over it vectorise;
// GCC keeps the scalar form free of branches only when it is written just
// so (the combined test of a, the byte result), twice as fast on noisy rows.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>(((pa <= pb) & (pa <= pc)) ? a : b_or_c);
}

}  // namespace filter
