#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "filter/inflate/inflate_fault.h"

namespace filter {

// The decoding tables of the three Huffman codes of DEFLATE, indexed by the
// next input bits (least significant first), and the rules by which a set of
// code lengths is accepted: exactly zlib's.
//
// An entry is 32 bits:
//   bits 0-5    the bits its symbol takes: the codeword and the extra bits
//               after it (both codewords of a literal pair); in a subtable
//               link, the bits that index the subtable
//   bits 6-7    how many literals the entry holds: 1, or 2 (kPair); 0 in
//               the other kinds
//   bits 8-11   the codeword's length (of the first, in a literal pair)
//   bits 12-15  the kind, one of the flags below; none for a length or a
//               distance
//   bits 16-31  a literal byte (two, the first low, in a pair), a length or
//               distance base, a code-length symbol, or a subtable's offset
// so that one lookup resolves a literal, often two, or a whole length or
// distance, and one shift by the low six bits moves past it.
namespace huffman {

inline constexpr uint32_t kOneLiteral = 1u << 6;
inline constexpr uint32_t kPair = 2u << 6;
inline constexpr uint32_t kLiteral = 1u << 12;
inline constexpr uint32_t kEndOfBlock = 1u << 13;
// A symbol no stream may use (literal/length 286 and 287, distance 30 and
// 31), or the codeword that an accepted incomplete code lacks.
inline constexpr uint32_t kInvalid = 1u << 14;
inline constexpr uint32_t kSubtable = 1u << 15;

inline constexpr uint32_t SymbolBits(uint32_t entry) {
  return entry & 63;
}
inline constexpr uint32_t CodewordBits(uint32_t entry) {
  return (entry >> 8) & 15;
}
inline constexpr uint32_t ExtraBits(uint32_t entry) {
  return SymbolBits(entry) - CodewordBits(entry);
}
inline constexpr uint32_t Value(uint32_t entry) {
  return entry >> 16;
}
inline constexpr uint32_t LiteralCount(uint32_t entry) {
  return (entry >> 6) & 3;
}
// The low n bits of a bit buffer.
inline uint32_t LowBits(uint64_t bits, uint32_t n) {
  return static_cast<uint32_t>(bits) & ((1u << n) - 1);
}
// The entry of the codeword at the start of a bit buffer, through its
// subtable where the root entry points to one.
template <int RootBits>
inline uint32_t Lookup(const uint32_t* entries, uint64_t bits) {
  uint32_t entry = entries[bits & ((1u << RootBits) - 1)];
  if (entry & kSubtable) {
    entry = entries[Value(entry) + LowBits(bits >> RootBits, SymbolBits(entry))];
  }
  return entry;
}
inline constexpr int kLiteralRootBits = 11;
inline constexpr int kDistanceRootBits = 8;
inline constexpr int kCodeLengthBits = 7;

// The largest tables any accepted code needs, as zlib's enumeration of
// every complete code (its `enough`) counts them for these root sizes,
// codewords of at most 15 bits, 286 literal/length codes and 30 distance
// codes; only complete codes have subtables. The inflater tests count them
// again for these builders, two entries fewer each.
inline constexpr int kLiteralTableSize = 2342;
inline constexpr int kDistanceTableSize = 402;

struct LiteralLengthTable {
  uint32_t entries[kLiteralTableSize];
};
struct DistanceTable {
  uint32_t entries[kDistanceTableSize];
};
struct CodeLengthTable {
  uint32_t entries[1 << kCodeLengthBits];
};

// Each builder fills the table for code lengths given by symbol, or returns
// the fault where zlib refuses them: an over-subscribed set, or an incomplete
// one other than a literal/length or distance code of a single one-bit
// codeword, an empty distance code, or an empty code-length code. The
// missing codewords of the accepted incomplete codes are one bit long and
// invalid, except in the empty code-length code, whose every codeword is
// one bit long and gives the length 0, as in zlib. Where two literal
// codewords fit in the literal/length root bits together, their root entry
// is a pair.
// A code that would need more room than its table has would be a broken
// invariant of ours, not a fault of the stream: the process ends with an
// internal fault.
std::optional<Fault> BuildLiteralLengthTable(std::span<const uint8_t> lengths,
                                             LiteralLengthTable& table);
std::optional<Fault> BuildDistanceTable(std::span<const uint8_t> lengths, DistanceTable& table);
std::optional<Fault> BuildCodeLengthTable(std::span<const uint8_t, 19> lengths,
                                          CodeLengthTable& table);

// The order in which a dynamic block's header gives the code-length code's
// lengths, by symbol.
inline constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// A repeat symbol of the code-length code, 16 (the previous length) or 17
// and 18 (zeros): the extra bits it takes, and the count they give.
inline constexpr unsigned RepeatExtraBits(uint32_t symbol) {
  return symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
}
inline constexpr uint32_t RepeatCount(uint32_t symbol, uint32_t extra) {
  return symbol == 18 ? 11 + extra : 3 + extra;
}

// A dynamic block's literal/length and distance tables from the lengths
// its header gives: the fault of the first code that zlib refuses, a
// literal/length code without an end of block before either is built.
std::optional<Fault> BuildBlockTables(std::span<const uint8_t> literal_lengths,
                                      std::span<const uint8_t> distance_lengths,
                                      LiteralLengthTable& literals, DistanceTable& distances);

// The tables of the fixed codes, built once.
const LiteralLengthTable& FixedLiteralLengthTable();
const DistanceTable& FixedDistanceTable();

}  // namespace huffman
}  // namespace filter
