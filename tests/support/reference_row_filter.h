#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/decode/unfilter.h"

namespace filter::testing {

// PNG's filters written out plainly, as the reference for the fast ones:
// row and prev are whole unfiltered rows, bpp the distance to the left byte.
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
        predictor = PaethReference(uint8_t(a), uint8_t(b), uint8_t(c));
        break;
    }
    out[i] = static_cast<uint8_t>(row[i] - predictor);
  }
  return out;
}

}  // namespace filter::testing
