#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace filter {

// The bits of a DEFLATE stream as the fast loops hold them in registers
// (the inflater's and the block walk's): the bits not yet used, lowest
// first, their count, and the next byte to load.
struct BitCursor {
  // What a refill loads and the bits held after it.
  static constexpr std::size_t kRefillBytes = sizeof(uint64_t);
  static constexpr unsigned kBitsAfterRefill = 56;

  uint64_t bits;
  unsigned count;
  const uint8_t* next;

  // Tops the bits up to at least kBitsAfterRefill with one unaligned load
  // of kRefillBytes, which must be left. The bytes past the ones counted
  // leave their bits above the count, where the next refill puts the same
  // bits again.
  void Refill() {
    uint64_t word;
    std::memcpy(&word, next, kRefillBytes);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    bits |= word << count;
    // Whole bytes up to 56 bits or more, 7 less those held: the count
    // keeps its bits below 8 and gains the rest of 56, since it was below
    // 64.
    next += 7 - (count >> 3);
    count |= kBitsAfterRefill;
  }
  void Drop(unsigned n) {
    bits >>= n;
    count -= n;
  }
};

}  // namespace filter
