#include "filter/inflate/huffman_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "filter/report/internal_fault.h"

namespace filter::huffman {
namespace {

constexpr int kMaxCodewordBits = 15;

// A symbol's entry before its codeword is known: the extra bits alone
// stand where the bits it takes go.
constexpr uint32_t Entry(uint32_t value, uint32_t extra_bits, uint32_t kind) {
  return value << 16 | kind | extra_bits;
}

constexpr uint32_t WithCodeword(uint32_t entry, uint32_t codeword_bits) {
  return (entry + codeword_bits) | codeword_bits << 8;
}

// Length symbols 257 to 285: their bases and extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint32_t LiteralLengthEntry(int symbol) {
  if (symbol < 256) return Entry(static_cast<uint32_t>(symbol), 0, kLiteral | kOneLiteral);
  if (symbol == 256) return Entry(0, 0, kEndOfBlock);
  if (symbol > 285) return Entry(0, 0, kInvalid);
  const auto i = static_cast<std::size_t>(symbol - 257);
  return Entry(kLengthBase[i], kLengthExtra[i], 0);
}

uint32_t DistanceEntry(int symbol) {
  if (symbol > 29) return Entry(0, 0, kInvalid);
  const auto i = static_cast<std::size_t>(symbol);
  return Entry(kDistanceBase[i], kDistanceExtra[i], 0);
}

uint32_t CodeLengthEntry(int symbol) {
  return Entry(static_cast<uint32_t>(symbol), 0, 0);
}

constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> reversed{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i)
      r |= ((b >> i) & 1) << (7 - i);
    reversed[static_cast<std::size_t>(b)] = static_cast<uint8_t>(r);
  }
  return reversed;
}();

// A canonical codeword, written most significant bit first, as the input
// delivers it: least significant first.
uint32_t Reversed(uint32_t codeword, uint32_t bits) {
  const uint32_t r = uint32_t{kReversedBytes[codeword & 0xFF]} << 8 | kReversedBytes[codeword >> 8];
  return r >> (16 - bits);
}

// Which incomplete codes zlib lets through besides the empty ones.
enum class Incomplete { kRefused, kOneBitCodewordAllowed };

// The codewords of the literals short enough to be the first of a pair,
// in canonical order, so shortest first.
struct ShortLiterals {
  struct Codeword {
    uint32_t symbol;
    uint32_t reversed;
    uint32_t bits;
  };
  Codeword codewords[256];
  int count = 0;
};

struct Code {
  std::span<const uint8_t> lengths;
  uint32_t (*entry)(int symbol);
  int root_bits;
  Incomplete incomplete;
  // Why the code's lengths are refused, when they are.
  Fault refused;
  // The entry of every codeword of an empty code.
  uint32_t empty_entry;
  // Where the literal/length code lists its short literals; null otherwise.
  ShortLiterals* short_literals = nullptr;
};

// Makes the root entries where one literal's codeword follows another's
// within the root bits pairs: for each two short codewords, the entries
// among the first `written` whose low bits are the first and then the
// second. No entry has two such beginnings, so each is written at most once.
void PairLiterals(const ShortLiterals& list, uint32_t* root, int written) {
  const ShortLiterals::Codeword* const codewords = list.codewords;
  for (int i = 0; i < list.count; ++i) {
    const ShortLiterals::Codeword& first = codewords[i];
    for (int j = 0; j < list.count && first.bits + codewords[j].bits <= kLiteralRootBits; ++j) {
      const ShortLiterals::Codeword& second = codewords[j];
      const uint32_t both_bits = first.bits + second.bits;
      const uint32_t entry = (first.symbol | second.symbol << 8) << 16 | kLiteral | kPair |
                             first.bits << 8 | both_bits;
      for (uint32_t at = first.reversed | second.reversed << first.bits;
           at < static_cast<uint32_t>(written); at += 1u << both_bits) {
        root[at] = entry;
      }
    }
  }
}

// Calls f(symbol, length) for each symbol with a codeword, in order. A
// small code among many symbols is mostly zeros, passed over eight at a
// time.
template <typename F>
void ForEachCodeword(std::span<const uint8_t> lengths, F f) {
  std::size_t symbol = 0;
  for (; symbol + 8 <= lengths.size(); symbol += 8) {
    // Whether all eight are zero, which no byte order changes.
    uint64_t eight;
    std::memcpy(&eight, lengths.data() + symbol, sizeof eight);
    if (eight == 0) continue;
    for (std::size_t i = symbol; i < symbol + 8; ++i) {
      if (lengths[i] != 0) f(i, lengths[i]);
    }
  }
  for (; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) f(symbol, lengths[symbol]);
  }
}

// Copies the first `written` entries of the root up to its size.
void RepeatUpTo(uint32_t* table, int written, int size) {
  for (; written < size; written *= 2)
    std::copy_n(table, written, table + written);
}

// How many codewords each length has, and the longest length used.
struct LengthCounts {
  int count[kMaxCodewordBits + 1] = {};
  int longest = 0;
};

LengthCounts CountLengths(std::span<const uint8_t> lengths) {
  LengthCounts counts;
  ForEachCodeword(lengths, [&counts](std::size_t, uint8_t length) { ++counts.count[length]; });
  counts.longest = kMaxCodewordBits;
  while (counts.longest > 0 && counts.count[counts.longest] == 0)
    --counts.longest;
  return counts;
}

// The 15-bit codewords that the lengths leave unused: `left` starts at the
// one codeword of no bits, doubles with each bit and loses those that each
// length takes. Negative (returned at once, as it never rises again) when
// the lengths ask for more codewords than there are, 0 when the code is
// complete.
int UnusedCodewords(const LengthCounts& counts) {
  int left = 1;
  for (int bits = 1; bits <= kMaxCodewordBits; ++bits) {
    left = (left << 1) - counts.count[bits];
    if (left < 0) return left;
  }
  return left;
}

// Lists the symbols with a codeword in canonical order, by codeword length
// and then by symbol, and returns how many there are.
int SortCanonically(std::span<const uint8_t> lengths, const LengthCounts& counts,
                    uint16_t* sorted) {
  int start[kMaxCodewordBits + 2] = {};
  for (int bits = 1; bits <= kMaxCodewordBits; ++bits)
    start[bits + 1] = start[bits] + counts.count[bits];
  ForEachCodeword(lengths, [&start, sorted](std::size_t symbol, uint8_t length) {
    sorted[start[length]++] = static_cast<uint16_t>(symbol);
  });
  return start[kMaxCodewordBits];
}

// The bits of a new subtable under the root prefix of a codeword of `bits`,
// wide enough for the longest codeword under that prefix: `remaining` counts
// the codewords of each length not yet placed, which in canonical order
// fill it. The array's bound lets the compiler unroll the loop.
int SubtableBits(int bits, int root_bits, const int (&remaining)[kMaxCodewordBits + 1]) {
  int subtable_bits = bits - root_bits;
  int space = 1 << subtable_bits;
  for (int b = bits;; ++b) {
    space -= remaining[b];
    if (space <= 0 || b == kMaxCodewordBits) break;
    ++subtable_bits;
    space <<= 1;
  }
  return subtable_bits;
}

// Writes the entry of each of the `symbols` sorted symbols, in canonical
// order, at every index where its codeword begins: in the root's first
// `written` entries for a codeword no longer than the root, in a subtable
// of its root prefix for a longer one; then pairs the short literals and
// copies the written entries up through the root.
void FillTable(const Code& code, const LengthCounts& counts, const uint16_t* sorted, int symbols,
               uint32_t* table, int capacity, int written) {
  const int root_size = 1 << code.root_bits;
  const uint32_t root_mask = static_cast<uint32_t>(root_size) - 1;
  int remaining[kMaxCodewordBits + 1];
  std::copy(counts.count, counts.count + kMaxCodewordBits + 1, remaining);
  uint32_t codeword = 0;
  int codeword_bits = 0;
  uint32_t open_prefix = ~0u;
  int subtable = 0;
  int subtable_bits = 0;
  int next_free = root_size;
  for (int i = 0; i < symbols; ++i) {
    const int symbol = sorted[i];
    const int bits = code.lengths[static_cast<std::size_t>(symbol)];
    codeword <<= bits - codeword_bits;
    codeword_bits = bits;
    const uint32_t reversed = Reversed(codeword, static_cast<uint32_t>(bits));
    const uint32_t entry = WithCodeword(code.entry(symbol), static_cast<uint32_t>(bits));
    if (bits <= code.root_bits) {
      for (uint32_t at = reversed; at < static_cast<uint32_t>(written); at += 1u << bits)
        table[at] = entry;
      if (code.short_literals && symbol < 256 && bits < code.root_bits) {
        ShortLiterals& list = *code.short_literals;
        list.codewords[list.count++] = {static_cast<uint32_t>(symbol), reversed,
                                        static_cast<uint32_t>(bits)};
      }
    } else {
      const uint32_t prefix = reversed & root_mask;
      if (prefix != open_prefix) {
        subtable_bits = SubtableBits(bits, code.root_bits, remaining);
        // The table sizes cover every complete code.
        if (next_free + (1 << subtable_bits) > capacity) DieInternalFault("Huffman table overrun");
        subtable = next_free;
        next_free += 1 << subtable_bits;
        open_prefix = prefix;
        table[prefix] = Entry(static_cast<uint32_t>(subtable), 0, kSubtable) |
                        static_cast<uint32_t>(subtable_bits);
      }
      const uint32_t step = 1u << (bits - code.root_bits);
      for (uint32_t at = reversed >> code.root_bits; at < (1u << subtable_bits); at += step)
        table[subtable + static_cast<int>(at)] = entry;
    }
    --remaining[bits];
    ++codeword;
  }
  if (code.short_literals) PairLiterals(*code.short_literals, table, written);
  RepeatUpTo(table, written, root_size);
}

// Fills `table` (room for `capacity` entries) with the root table and the
// subtables of `code`; the code's fault where zlib refuses its lengths.
std::optional<Fault> Build(const Code& code, uint32_t* table, int capacity) {
  const LengthCounts counts = CountLengths(code.lengths);
  const int longest = counts.longest;
  const int root_size = 1 << code.root_bits;
  // A codeword no longer than the root repeats through it every 2^bits
  // entries, so where all are shorter only the first entries are written,
  // as far as the longest codeword reaches (or a pair of two), and copied
  // up: a small code costs little however large the root.
  const int written_bits = std::min(code.root_bits, code.short_literals ? 2 * longest : longest);
  const int written = 1 << written_bits;
  if (longest == 0) {
    table[0] = code.empty_entry;
    RepeatUpTo(table, 1, root_size);
    return std::nullopt;
  }
  const int left = UnusedCodewords(counts);
  if (left < 0) return code.refused;
  if (left > 0) {
    if (code.incomplete == Incomplete::kRefused || longest != 1) return code.refused;
    // The one codeword is 0; the unused codeword 1 is invalid.
    std::fill(table, table + written, WithCodeword(Entry(0, 0, kInvalid), 1));
  }
  uint16_t sorted[288];
  const int symbols = SortCanonically(code.lengths, counts, sorted);
  FillTable(code, counts, sorted, symbols, table, capacity, written);
  return std::nullopt;
}

}  // namespace

std::optional<Fault> BuildLiteralLengthTable(std::span<const uint8_t> lengths,
                                             LiteralLengthTable& table) {
  ShortLiterals short_literals;
  const Code code{lengths,
                  LiteralLengthEntry,
                  kLiteralRootBits,
                  Incomplete::kOneBitCodewordAllowed,
                  Fault::kLiteralLengthCodeRefused,
                  WithCodeword(Entry(0, 0, kInvalid), 1),
                  &short_literals};
  return Build(code, table.entries, kLiteralTableSize);
}

std::optional<Fault> BuildDistanceTable(std::span<const uint8_t> lengths, DistanceTable& table) {
  const Code code{lengths,
                  DistanceEntry,
                  kDistanceRootBits,
                  Incomplete::kOneBitCodewordAllowed,
                  Fault::kDistanceCodeRefused,
                  WithCodeword(Entry(0, 0, kInvalid), 1)};
  return Build(code, table.entries, kDistanceTableSize);
}

std::optional<Fault> BuildBlockTables(std::span<const uint8_t> literal_lengths,
                                      std::span<const uint8_t> distance_lengths,
                                      LiteralLengthTable& literals, DistanceTable& distances) {
  if (literal_lengths[256] == 0) return Fault::kNoEndOfBlock;
  if (std::optional<Fault> fault = BuildLiteralLengthTable(literal_lengths, literals)) return fault;
  return BuildDistanceTable(distance_lengths, distances);
}

std::optional<Fault> BuildCodeLengthTable(std::span<const uint8_t, 19> lengths,
                                          CodeLengthTable& table) {
  const Code code{lengths,
                  CodeLengthEntry,
                  kCodeLengthBits,
                  Incomplete::kRefused,
                  Fault::kCodeLengthCodeRefused,
                  WithCodeword(CodeLengthEntry(0), 1)};
  return Build(code, table.entries, 1 << kCodeLengthBits);
}

const LiteralLengthTable& FixedLiteralLengthTable() {
  static const LiteralLengthTable table = [] {
    std::array<uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    LiteralLengthTable t;
    BuildLiteralLengthTable(lengths, t);
    return t;
  }();
  return table;
}

const DistanceTable& FixedDistanceTable() {
  static const DistanceTable table = [] {
    std::array<uint8_t, 32> lengths{};
    lengths.fill(5);
    DistanceTable t;
    BuildDistanceTable(lengths, t);
    return t;
  }();
  return table;
}

}  // namespace filter::huffman
