/*
 * Restores filtered PNG rows by adding to each byte, modulo 256, a prediction made from neighbours
 * that are already restored. UnfilterFor picks a row function compiled for one byte distance, and
 * prev must hold the restored row above. PaethReference and UnfilterRowReference compute the same
 * results for the named filter types from the plain formulas, one byte at a time.
 */
#include "filter/unfilter.h"

#include <cstdlib>
#include <cstring>

namespace filter {
namespace {

// The Paeth predictor without branches: the comparisons become selects.
inline uint8_t Paeth(int a, int b, int c) {
  // With p = a + b - c, the difference p - a is just b - c, so p itself is not needed. For a = 10,
  // b = 20, c = 12 the distances are 8, 2 and 6, which picks b.
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : b_or_c);
}

template <int D>
void UnfilterRow(uint8_t type, const uint8_t* __restrict src, const uint8_t* __restrict prev,
                 uint8_t* __restrict dst, std::size_t n) {
  // The first D bytes have no left neighbour; a row shorter than D is all head.
  const std::size_t head = n < D ? n : D;
  switch (type) {
    case kFilterNone:
      std::memcpy(dst, src, n);
      return;
    case kFilterSub:
      std::memcpy(dst, src, head);
      for (std::size_t i = D; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + dst[i - D]);
      return;
    case kFilterUp:
      for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
      return;
    case kFilterAverage:
      for (std::size_t i = 0; i < head; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i] / 2);
      for (std::size_t i = D; i < n; ++i) {
        // The sum is an int, so 255 + 255 halves to 255 without wrapping.
        dst[i] = static_cast<uint8_t>(src[i] + ((dst[i - D] + prev[i]) >> 1));
      }
      return;
    default:
      // Left and upper left count as 0 here, and Paeth(0, b, 0) is b.
      for (std::size_t i = 0; i < head; ++i)
        dst[i] = static_cast<uint8_t>(src[i] + prev[i]);
      for (std::size_t i = D; i < n; ++i) {
        dst[i] = static_cast<uint8_t>(src[i] + Paeth(dst[i - D], prev[i], prev[i - D]));
      }
      return;
  }
}

}  // namespace

UnfilterRowFn UnfilterFor(int distance) {
  switch (distance) {
    case 1:
      return UnfilterRow<1>;
    case 2:
      return UnfilterRow<2>;
    case 3:
      return UnfilterRow<3>;
    case 4:
      return UnfilterRow<4>;
    case 5:
      return UnfilterRow<5>;
    case 6:
      return UnfilterRow<6>;
    case 7:
      return UnfilterRow<7>;
    // Serves 8 and also every unlisted distance, so the caller must pass 1 to 8.
    default:
      return UnfilterRow<8>;
  }
}

uint8_t PaethReference(uint8_t a, uint8_t b, uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

void UnfilterRowReference(uint8_t type, const uint8_t* src, const uint8_t* prev, uint8_t* dst,
                          std::size_t n, int distance) {
  const std::size_t d = static_cast<std::size_t>(distance);
  for (std::size_t i = 0; i < n; ++i) {
    // Reads a byte that this loop restored earlier, so i must ascend.
    const uint8_t a = i >= d ? dst[i - d] : 0;
    const uint8_t b = prev[i];
    const uint8_t c = i >= d ? prev[i - d] : 0;
    uint8_t predictor = 0;
    switch (type) {
      case kFilterSub:
        predictor = a;
        break;
      case kFilterUp:
        predictor = b;
        break;
      case kFilterAverage:
        predictor = static_cast<uint8_t>((a + b) / 2);
        break;
      case kFilterPaeth:
        predictor = PaethReference(a, b, c);
        break;
      default:
        break;
    }
    dst[i] = static_cast<uint8_t>(src[i] + predictor);
  }
}

}  // namespace filter
