#include "filter/inflate/block_walk.h"

#include <cstddef>
#include <cstring>

#include "filter/inflate/bit_cursor.h"
#include "filter/inflate/huffman_tables.h"

namespace filter {
namespace {

using huffman::CodewordBits;
using huffman::LiteralCount;
using huffman::Lookup;
using huffman::LowBits;
using huffman::SymbolBits;
using huffman::Value;
using Cursor = BitCursor;

// A step takes up to three literal entries or one match, as in the
// inflater's fast loop, and one refill holds what either needs.
constexpr int kLiteralEntriesPerStep = 3;

// The stream's bytes as the cursor's refill loads them, 8 at a time.
// The last few are copied into a tail padded with zeros, so that no load
// needs a check of its own: bits read past the stream are zeros, and a walk
// that uses them ends past the stream, which the end check refuses.
class Input {
 public:
  explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t SizeInBits() const { return uint64_t{bytes_.size()} * 8; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  // The cursor at the start of byte `offset`, at most the stream's size.
  void Seek(std::size_t offset, Cursor& c) {
    c = {0, 0, nullptr};
    if (offset + kLoad <= bytes_.size()) {
      base_ = bytes_.data();
      base_offset_ = 0;
      last_ = bytes_.data() + bytes_.size() - kLoad;
      in_tail_ = false;
      c.next = bytes_.data() + offset;
      return;
    }
    c.next = EnterTail(offset);
  }

  // Tops the cursor up to 56 bits or more; false once it would load past
  // the tail's zeros, which only a stream cut short comes to.
  bool Refill(Cursor& c) {
    if (c.next > last_) [[unlikely]] {
      if (in_tail_) return false;
      c.next = EnterTail(base_offset_ + static_cast<std::size_t>(c.next - base_));
    }
    c.Refill();
    return true;
  }
  bool Need(Cursor& c, unsigned n) { return c.count >= n || Refill(c); }

  // The bit the cursor is at, counted from the stream's first.
  uint64_t Position(const Cursor& c) const {
    const auto byte = base_offset_ + static_cast<std::size_t>(c.next - base_);
    return uint64_t{byte} * 8 - c.count;
  }

 private:
  static constexpr std::size_t kLoad = BitCursor::kRefillBytes;

  // Copies the fewer than kLoad bytes from offset on to the tail and
  // returns where they start there.
  [[gnu::noinline]] const uint8_t* EnterTail(std::size_t offset) {
    std::memset(tail_, 0, sizeof tail_);
    const std::size_t left = bytes_.size() - offset;
    if (left > 0) std::memcpy(tail_, bytes_.data() + offset, left);
    base_ = tail_;
    base_offset_ = offset;
    last_ = tail_ + sizeof tail_ - kLoad;
    in_tail_ = true;
    return tail_;
  }

  std::span<const uint8_t> bytes_;
  const uint8_t* base_ = nullptr;
  std::size_t base_offset_ = 0;
  // The last place a load may start.
  const uint8_t* last_ = nullptr;
  bool in_tail_ = false;
  // A walk that is still inside the stream holds at most 8 bytes it has
  // not used, so it never loads beyond these zeros.
  uint8_t tail_[4 * kLoad];
};

// The symbols of one Huffman-coded block, through its end of block. Every
// symbol is decoded as the inflater decodes it, but only the length of the
// output is kept, to refuse a distance before its first byte. False for a
// code the block lacks, such a distance, or a stream cut short. The cursor
// is a local, so that the compiler keeps it in registers.
inline bool WalkSymbolsFrom(Input& in, Cursor& c, const uint32_t* literals,
                            const uint32_t* distances, uint64_t& produced) {
  if (!in.Refill(c)) return false;
  uint32_t entry = Lookup<huffman::kLiteralRootBits>(literals, c.bits);
  for (;;) {
    if (entry & huffman::kLiteral) {
      for (int i = 0; i < kLiteralEntriesPerStep && (entry & huffman::kLiteral); ++i) {
        c.Drop(SymbolBits(entry));
        produced += LiteralCount(entry);
        entry = Lookup<huffman::kLiteralRootBits>(literals, c.bits);
      }
    } else {
      if (entry & (huffman::kEndOfBlock | huffman::kInvalid)) {
        c.Drop(SymbolBits(entry));
        return (entry & huffman::kInvalid) == 0;
      }
      // The extra bits are the ones after the codeword among the symbol's.
      const uint32_t length =
          Value(entry) + (LowBits(c.bits, SymbolBits(entry)) >> CodewordBits(entry));
      c.Drop(SymbolBits(entry));
      const uint32_t distance_entry = Lookup<huffman::kDistanceRootBits>(distances, c.bits);
      if (distance_entry & huffman::kInvalid) return false;
      const uint32_t distance =
          Value(distance_entry) +
          (LowBits(c.bits, SymbolBits(distance_entry)) >> CodewordBits(distance_entry));
      c.Drop(SymbolBits(distance_entry));
      if (distance > produced) return false;
      produced += length;
      entry = Lookup<huffman::kLiteralRootBits>(literals, c.bits);
    }
    // The next entry was looked up ahead of the refill; again only where it
    // used bits that were not yet held.
    const unsigned held = c.count;
    if (!in.Refill(c)) return false;
    if (SymbolBits(entry) > held) entry = Lookup<huffman::kLiteralRootBits>(literals, c.bits);
  }
}

inline bool WalkSymbols(Input& in, Cursor& cursor, const uint32_t* literals,
                        const uint32_t* distances, uint64_t& produced) {
  Cursor c = cursor;
  uint64_t out = produced;
  const bool ended = WalkSymbolsFrom(in, c, literals, distances, out);
  cursor = c;
  produced = out;
  return ended;
}

class BlockWalk {
 public:
  BlockWalk(std::span<const uint8_t> deflate, std::vector<uint64_t>* block_starts)
      : in_(deflate), block_starts_(block_starts) {}

  std::optional<FinalBlock> Run() {
    in_.Seek(0, c_);
    for (;;) {
      if (!in_.Need(c_, 3)) return std::nullopt;
      const uint64_t header = in_.Position(c_);
      if (block_starts_ != nullptr) block_starts_->push_back(header);
      const bool final_block = Take(1) == 1;
      if (!WalkBlock(Take(2))) return std::nullopt;
      if (!final_block) continue;
      const uint64_t end = in_.Position(c_);
      if (end > in_.SizeInBits()) return std::nullopt;
      return FinalBlock{header, end};
    }
  }

 private:
  uint32_t Take(unsigned n) {
    const auto value = LowBits(c_.bits, n);
    c_.Drop(n);
    return value;
  }

  bool WalkBlock(uint32_t type) {
    switch (type) {
      case 0:
        return SkipStored();
      case 1:
        return WalkSymbols(in_, c_, huffman::FixedLiteralLengthTable().entries,
                           huffman::FixedDistanceTable().entries, produced_);
      case 2:
        return ReadDynamicCodes() &&
               WalkSymbols(in_, c_, literals_.entries, distances_.entries, produced_);
      default:
        return false;
    }
  }

  // The lengths start at the next byte boundary; the block's bytes are
  // passed over whole.
  bool SkipStored() {
    const std::span<const uint8_t> bytes = in_.bytes();
    const uint64_t lengths = (in_.Position(c_) + 7) / 8;
    if (lengths + 4 > bytes.size()) return false;
    const auto at = static_cast<std::size_t>(lengths);
    const uint32_t length = bytes[at] | uint32_t{bytes[at + 1]} << 8;
    const uint32_t inverse = bytes[at + 2] | uint32_t{bytes[at + 3]} << 8;
    if (length != (~inverse & 0xFFFF)) return false;
    if (at + 4 + length > bytes.size()) return false;
    in_.Seek(at + 4 + length, c_);
    produced_ += length;
    return true;
  }

  bool ReadDynamicCodes() {
    if (!in_.Need(c_, 14)) return false;
    const unsigned literal_codes = Take(5) + 257;
    const unsigned distance_codes = Take(5) + 1;
    const unsigned code_length_codes = Take(4) + 4;
    if (literal_codes > 286 || distance_codes > 30) return false;
    uint8_t code_length_lengths[19] = {};
    for (unsigned i = 0; i < code_length_codes; ++i) {
      if (!in_.Need(c_, 3)) return false;
      code_length_lengths[huffman::kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
    }
    if (huffman::BuildCodeLengthTable(code_length_lengths, code_lengths_)) return false;
    uint8_t lengths[286 + 30];
    if (!ReadCodeLengths(std::span(lengths, literal_codes + distance_codes))) return false;
    const std::span<const uint8_t> literal_lengths(lengths, literal_codes);
    const std::span<const uint8_t> distance_lengths(lengths + literal_codes, distance_codes);
    return !huffman::BuildBlockTables(literal_lengths, distance_lengths, literals_, distances_);
  }

  // Each length with its repeat count: a codeword of up to 7 bits and up to
  // 7 extra bits.
  bool ReadCodeLengths(std::span<uint8_t> lengths) {
    std::size_t read = 0;
    while (read < lengths.size()) {
      if (!in_.Need(c_, 14)) return false;
      const uint32_t entry = code_lengths_.entries[LowBits(c_.bits, huffman::kCodeLengthBits)];
      c_.Drop(CodewordBits(entry));
      const uint32_t symbol = Value(entry);
      if (symbol < 16) {
        lengths[read++] = static_cast<uint8_t>(symbol);
        continue;
      }
      const unsigned extra_bits = huffman::RepeatExtraBits(symbol);
      const uint32_t extra = Take(extra_bits);
      const std::size_t repeat = huffman::RepeatCount(symbol, extra);
      uint8_t length = 0;
      if (symbol == 16) {
        if (read == 0) return false;
        length = lengths[read - 1];
      }
      if (read + repeat > lengths.size()) return false;
      std::memset(lengths.data() + read, length, repeat);
      read += repeat;
    }
    return true;
  }

  Input in_;
  Cursor c_{};
  std::vector<uint64_t>* block_starts_;
  uint64_t produced_ = 0;
  huffman::CodeLengthTable code_lengths_;
  huffman::LiteralLengthTable literals_;
  huffman::DistanceTable distances_;
};

}  // namespace

std::optional<FinalBlock> WalkBlocks(std::span<const uint8_t> deflate,
                                     std::vector<uint64_t>* block_starts) {
  return BlockWalk(deflate, block_starts).Run();
}

}  // namespace filter
