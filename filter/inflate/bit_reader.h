#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace filter {

// The inflater's input: the bits not yet used, lowest first, in a 64-bit
// buffer filled from a span of compressed bytes that the caller hands over
// piece by piece. The buffer survives from one piece to the next.
//
// The careful operations take a byte only when the bits held fall short of
// what the next step needs, so between steps fewer than 8 bits are held and
// everything taken is used, as the error offsets and the end of the stream
// require. Bits above the count are zero outside the fast loop.
class BitReader {
 public:
  void Attach(std::span<const uint8_t> in) {
    next_ = in.data();
    end_ = in.data() + in.size();
  }
  const uint8_t* next() const { return next_; }
  std::size_t BytesLeft() const { return static_cast<std::size_t>(end_ - next_); }

  unsigned count() const { return count_; }
  uint64_t bits() const { return bits_; }

  // Takes one byte into the buffer; false when the piece is used up.
  bool PullByte() {
    if (next_ == end_) return false;
    bits_ |= uint64_t{*next_++} << count_;
    count_ += 8;
    return true;
  }
  // Takes bytes until n bits (at most 56) are held; false when the piece
  // runs out first.
  bool Need(unsigned n) {
    while (count_ < n) {
      if (!PullByte()) return false;
    }
    return true;
  }
  uint32_t Peek(unsigned n) const {
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t Take(unsigned n) {
    const uint32_t value = Peek(n);
    Drop(n);
    return value;
  }
  // Whole bytes straight from the piece, when no bits are held.
  const uint8_t* TakeBytes(std::size_t n) {
    const uint8_t* bytes = next_;
    next_ += n;
    return bytes;
  }
  // Drops the bits left of the current byte.
  void AlignToByte() { Drop(count_ & 7); }

  // The fast loop works on copies of the buffer in registers.
  struct Registers {
    uint64_t bits;
    unsigned count;
    const uint8_t* next;
  };
  Registers Save() const { return {bits_, count_, next_}; }
  // Puts the registers back, handing the whole bytes still held back to
  // the piece they came from and clearing the bits above the count.
  void Restore(const Registers& r) {
    next_ = r.next - (r.count >> 3);
    count_ = r.count & 7;
    bits_ = r.bits & ((uint64_t{1} << count_) - 1);
  }

  // What a refill loads and the bits held after it.
  static constexpr std::size_t kRefillBytes = sizeof(uint64_t);
  static constexpr unsigned kBitsAfterRefill = 56;

  // Tops the registers up to at least kBitsAfterRefill bits with one
  // unaligned load of kRefillBytes, which must be left. The bytes past the
  // ones counted leave their bits above the count, where the next refill
  // puts the same bits again.
  static void Refill(Registers& r) {
    uint64_t word;
    std::memcpy(&word, r.next, kRefillBytes);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    r.bits |= word << r.count;
    // Whole bytes up to 56 bits or more, 7 less those held: the count
    // keeps its bits below 8 and gains the rest of 56, since it was below
    // 64.
    r.next += 7 - (r.count >> 3);
    r.count |= kBitsAfterRefill;
  }
  static void Drop(Registers& r, unsigned n) {
    r.bits >>= n;
    r.count -= n;
  }

 private:
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};

}  // namespace filter
