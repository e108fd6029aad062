#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace filter::testing {

// PNG's filters written out plainly, as the reference for the fast ones:
// row and prev are whole unfiltered rows, bpp the distance to the left byte.
inline uint8_t ReferencePaeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

inline std::vector<uint8_t> ReferenceFilter(int type, std::size_t bpp,
                                            const std::vector<uint8_t>& row,
                                            const std::vector<uint8_t>& prev) {
  std::vector<uint8_t> out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predictor = 0;
    switch (type) {
      case 1:
        predictor = a;
        break;
      case 2:
        predictor = b;
        break;
      case 3:
        predictor = (a + b) / 2;
        break;
      case 4:
        predictor = ReferencePaeth(a, b, c);
        break;
    }
    out[i] = static_cast<uint8_t>(row[i] - predictor);
  }
  return out;
}

}  // namespace filter::testing
