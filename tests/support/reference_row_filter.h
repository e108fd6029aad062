#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace filter::test {

// PNG's filters written out plainly, as the reference for the fast forms in
// both directions.

// The textbook Paeth predictor, with PNG's tie order.
inline uint8_t PaethReference(uint8_t a, uint8_t b, uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

inline uint8_t ReferencePredictor(int type, uint8_t a, uint8_t b, uint8_t c) {
  switch (type) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return static_cast<uint8_t>((a + b) / 2);
    case 4:
      return PaethReference(a, b, c);
    default:
      return 0;
  }
}

// Filters a row: row and prev are whole unfiltered rows, distance the distance to
// the byte on the left.
inline std::vector<uint8_t> ReferenceFilter(int type, std::size_t distance,
                                            const std::vector<uint8_t>& row,
                                            const std::vector<uint8_t>& prev) {
  std::vector<uint8_t> out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const uint8_t a = i >= distance ? row[i - distance] : 0;
    const uint8_t c = i >= distance ? prev[i - distance] : 0;
    out[i] = static_cast<uint8_t>(row[i] - ReferencePredictor(type, a, prev[i], c));
  }
  return out;
}

// Undoes a row's filter, a byte at a time.
inline std::vector<uint8_t> ReferenceUnfilter(int type, std::size_t distance,
                                              const std::vector<uint8_t>& filtered,
                                              const std::vector<uint8_t>& prev) {
  std::vector<uint8_t> out(filtered.size());
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    const uint8_t a = i >= distance ? out[i - distance] : 0;
    const uint8_t c = i >= distance ? prev[i - distance] : 0;
    out[i] = static_cast<uint8_t>(filtered[i] + ReferencePredictor(type, a, prev[i], c));
  }
  return out;
}

}  // namespace filter::test
