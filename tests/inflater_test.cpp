// The inflater against zlib's raw inflate on hand-made streams, one for each
// acceptance rule, each handed over whole, a byte at a time and in random
// pieces, and cut short at every byte (a stream of more than 1000 bytes at
// every 97th): acceptance, the bytes delivered and where a fault is found
// must all be zlib's.
#include "filter/inflate/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "filter/inflate/huffman_tables.h"
#include "support/deflate_builder.h"
#include "support/inflate_outcome.h"
#include "support/png_builder.h"

namespace filter {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Concat;
using test::DynamicBlockHeader;
using test::DynamicBlockStart;
using test::FixedBlock;
using test::HuffmanCode;
using test::InflateOutcome;
using test::InflateWithOurs;
using test::InflateWithZlib;
using test::PutMatch;
using test::StoredBlock;

constexpr std::size_t kOutputLimit = 1 << 20;

// What zlib makes of each stream: the rule it finds broken, or none where
// it accepts the stream. The test checks zlib against it, so a case cannot
// drift from what its name says.
struct Crafted {
  std::string name;
  Bytes deflate;
  std::optional<Fault> fault;
};
constexpr std::optional<Fault> kAccepted = std::nullopt;

void PrintTo(const Crafted& c, std::ostream* out) {
  *out << c.name;
}

std::vector<uint8_t> Lengths(std::size_t n, std::initializer_list<std::pair<int, uint8_t>> set) {
  std::vector<uint8_t> lengths(n, 0);
  for (auto [symbol, length] : set)
    lengths[static_cast<std::size_t>(symbol)] = length;
  return lengths;
}

// A complete literal/length code over all 286 symbols and a complete
// distance code over all 30.
std::vector<uint8_t> FullLiteralLengths() {
  std::vector<uint8_t> lengths(286, 9);
  std::fill(lengths.begin(), lengths.begin() + 226, 8);
  return lengths;
}
std::vector<uint8_t> FullDistanceLengths() {
  std::vector<uint8_t> lengths(30, 5);
  lengths[0] = lengths[1] = 4;
  return lengths;
}

// Literals 'a' and 'b', the end of block and length 3 (symbol 257).
const std::vector<uint8_t> kSmallLiterals = Lengths(258, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});

// A final dynamic block with the given codes: 'a', 'b', then `then`.
Bytes SmallBlock(const std::vector<uint8_t>& literals, const std::vector<uint8_t>& distances,
                 const test::BlockBody& then) {
  BitWriter bits;
  DynamicBlockHeader(bits, true, literals, distances);
  const HuffmanCode l(literals), d(distances);
  l.Put(bits, 'a');
  l.Put(bits, 'b');
  then(bits, l, d);
  return bits.bytes();
}

// The start of a dynamic block whose code-length code gives `code` to the
// symbols, followed by the code-length symbols and their extra bits.
Bytes CodeLengths(int hlit, int hdist, const std::vector<uint8_t>& code,
                  std::initializer_list<std::pair<int, uint32_t>> symbols) {
  BitWriter bits;
  DynamicBlockStart(bits, true, hlit, hdist, 19, code);
  const HuffmanCode c(code);
  for (auto [symbol, extra] : symbols) {
    c.Put(bits, symbol);
    if (symbol == 16) bits.Bits(extra, 2);
    if (symbol == 17) bits.Bits(extra, 3);
    if (symbol == 18) bits.Bits(extra, 7);
  }
  return bits.bytes();
}

// Bytes that differ from their neighbours, so a copy from the wrong place
// shows.
Bytes Pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 % 251);
  return bytes;
}

// Runs of empty blocks, which the inflater passes over on a path of their
// own: n times a fixed block that ends at once and, now and then, an empty
// stored block or a fixed block of one 9-bit literal, so that the blocks
// start at every bit of a byte; then `then`.
Bytes EmptyBlocks(int n, const std::function<void(BitWriter&)>& then) {
  const HuffmanCode fixed = HuffmanCode::FixedLiteralLengths();
  BitWriter bits;
  for (int i = 0; i < n; ++i) {
    bits.Bits(0, 1).Bits(1, 2);
    fixed.Put(bits, 256);
    if (i % 3 == 1) bits.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFF, 16);
    if (i % 5 == 3) {
      bits.Bits(0, 1).Bits(1, 2);
      fixed.Put(bits, 200);
      fixed.Put(bits, 256);
    }
  }
  then(bits);
  return bits.bytes();
}

// A dynamic block header as far as its counts, HLIT and HDIST as given, and
// a code-length code of four symbols, none with a codeword.
Bytes DynamicBlockCounts(int hlit, int hdist) {
  BitWriter bits;
  DynamicBlockStart(bits, true, hlit, hdist, 4, std::vector<uint8_t>(19, 0));
  return bits.bytes();
}

// A complete code-length code of eight 3-bit codewords, for the lengths 0
// to 4 and the three repeats.
const std::vector<uint8_t> kRepeats =
    Lengths(19, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {16, 3}, {17, 3}, {18, 3}});

std::vector<Crafted> CraftedStreams() {
  const Bytes a = {'a'};
  return {
      // Block types and stored blocks.
      {"ReservedBlockType", {0x07}, Fault::kInvalidBlockType},
      {"ReservedBlockTypeAfterAStoredBlock", Concat({StoredBlock(a, false), {0x07}}),
       Fault::kInvalidBlockType},
      {"StoredLengthsDisagree", {0x01, 0x05, 0x00, 0x00, 0x00}, Fault::kStoredLengthsDisagree},
      {"StoredLengthsAgree", StoredBlock(Bytes(300, 'x'), true), kAccepted},
      {"EmptyStoredBlocks", Concat({StoredBlock({}, false), StoredBlock({}, true)}), kAccepted},
      // Runs of empty blocks, up to what is not one.
      {"EmptyBlocksThenAFinalBlock",
       EmptyBlocks(60,
                   [](BitWriter& b) {
                     const HuffmanCode l = HuffmanCode::FixedLiteralLengths();
                     b.Bits(1, 1).Bits(1, 2);
                     l.Put(b, 'a');
                     l.Put(b, 256);
                   }),
       kAccepted},
      // The bytes after the final block stay unused.
      {"EmptyBlocksUpToAFinalEmptyOne",
       EmptyBlocks(
           40,
           [](BitWriter& b) { b.Bits(1, 1).Bits(1, 2).Code(0, 7).Bits(~0u, 32).Bits(~0u, 32); }),
       kAccepted},
      {"EmptyBlocksThenAFinalEmptyStoredOne",
       EmptyBlocks(40,
                   [](BitWriter& b) {
                     b.Bits(1, 1)
                         .Bits(0, 2)
                         .AlignToByte()
                         .Bits(0, 16)
                         .Bits(0xFFFF, 16)
                         .Bits(~0u, 32)
                         .Bits(~0u, 32);
                   }),
       kAccepted},
      {"EmptyBlocksThenStoredData",
       EmptyBlocks(
           40,
           [](BitWriter& b) {
             b.Bits(1, 1).Bits(0, 2).AlignToByte().Bits(3, 16).Bits(0xFFFC, 16).Bits(0x636261, 24);
           }),
       kAccepted},
      {"EmptyBlocksThenStoredLengthsDisagree",
       EmptyBlocks(40,
                   [](BitWriter& b) {
                     b.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFE, 16).Bits(0, 32);
                   }),
       Fault::kStoredLengthsDisagree},
      {"EmptyBlocksThenAReservedBlockType",
       EmptyBlocks(40, [](BitWriter& b) { b.Bits(0, 1).Bits(3, 2).Bits(0, 32).Bits(0, 32); }),
       Fault::kInvalidBlockType},
      {"EmptyBlocksThenADistanceTooFarBack",
       EmptyBlocks(40,
                   [](BitWriter& b) {
                     const HuffmanCode l = HuffmanCode::FixedLiteralLengths();
                     b.Bits(1, 1).Bits(1, 2);
                     PutMatch(b, l, HuffmanCode::FixedDistances(), 3, 30);
                     l.Put(b, 256);
                   }),
       Fault::kDistanceTooFarBack},
      // The counts of a dynamic header.
      {"Hlit287", DynamicBlockCounts(287, 1), Fault::kTooManyCodes},
      {"Hlit288", DynamicBlockCounts(288, 1), Fault::kTooManyCodes},
      {"Hdist31", DynamicBlockCounts(257, 31), Fault::kTooManyCodes},
      {"Hdist32", DynamicBlockCounts(257, 32), Fault::kTooManyCodes},
      {"Hlit286AndHdist30",
       SmallBlock(FullLiteralLengths(), FullDistanceLengths(),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
                    PutMatch(b, l, d, 258, 2);
                    l.Put(b, 285);
                    d.Put(b, 29);
                    b.Bits(0, 13);
                    l.Put(b, 256);
                  }),
       Fault::kDistanceTooFarBack},  // distance 24577 reaches before the start
      // The code-length code.
      {"CodeLengthCodeOverSubscribed",
       CodeLengths(257, 1, Lengths(19, {{0, 1}, {1, 1}, {2, 1}}), {}),
       Fault::kCodeLengthCodeRefused},
      {"CodeLengthCodeIncomplete", CodeLengths(257, 1, Lengths(19, {{0, 2}, {8, 2}, {1, 2}}), {}),
       Fault::kCodeLengthCodeRefused},
      {"CodeLengthCodeOfOneOneBitCodeword", CodeLengths(257, 1, Lengths(19, {{0, 1}}), {}),
       Fault::kCodeLengthCodeRefused},
      // zlib reads every length of an empty code-length code as a one-bit 0,
      // so it finds the missing end of block after HLIT + HDIST bits.
      {"CodeLengthCodeEmpty",
       [] {
         BitWriter bits;
         DynamicBlockStart(bits, true, 257, 1, 4, std::vector<uint8_t>(19, 0));
         for (int i = 0; i < 40; ++i)
           bits.Bits(0xA5, 8);
         return bits.bytes();
       }(),
       Fault::kNoEndOfBlock},
      // Repeats.
      {"RepeatWithoutAPreviousLength", CodeLengths(257, 1, kRepeats, {{16, 0}, {0, 0}}),
       Fault::kRepeatRefused},
      {"RepeatOfZerosPastTheEnd", CodeLengths(257, 1, kRepeats, {{18, 127}, {18, 127}, {17, 0}}),
       Fault::kRepeatRefused},
      {"RepeatOfTheLastLengthPastTheEnd",
       // The end of block's length is the 257th; three more of it would
       // run one past the 258 codes.
       CodeLengths(257, 1, kRepeats, {{1, 0}, {18, 127}, {18, 106}, {2, 0}, {16, 0}}),
       Fault::kRepeatRefused},
      {"RepeatEndingExactlyAtTheEnd",
       [] {
         // 'a' and the end of block one bit each, three unused distances.
         BitWriter bits;
         DynamicBlockStart(bits, true, 257, 3, 19, kRepeats);
         const HuffmanCode c(kRepeats);
         for (auto [symbol, extra, extra_bits] :
              {std::tuple{18, 86, 7}, {1, 0, 0}, {18, 127, 7}, {18, 9, 7}, {1, 0, 0}, {17, 0, 3}}) {
           c.Put(bits, symbol);
           bits.Bits(static_cast<uint32_t>(extra), extra_bits);
         }
         bits.Bits(0b100, 3);  // 'a', 'a', end of block
         return bits.bytes();
       }(),
       kAccepted},
      {"MissingEndOfBlock",
       [] {
         BitWriter bits;
         DynamicBlockHeader(bits, true, Lengths(257, {{'a', 1}, {'b', 1}}), Lengths(1, {}));
         bits.Bits(0, 16);
         return bits.bytes();
       }(),
       Fault::kNoEndOfBlock},
      // Literal/length codes.
      {"LiteralCodeOverSubscribed",
       SmallBlock(Lengths(258, {{'a', 1}, {'b', 1}, {256, 1}}), Lengths(1, {{0, 1}}),
                  [](BitWriter&, const HuffmanCode&, const HuffmanCode&) {}),
       Fault::kLiteralLengthCodeRefused},
      {"LiteralCodeIncomplete",
       SmallBlock(Lengths(258, {{'a', 2}, {'b', 2}, {256, 2}}), Lengths(1, {{0, 1}}),
                  [](BitWriter&, const HuffmanCode&, const HuffmanCode&) {}),
       Fault::kLiteralLengthCodeRefused},
      {"LiteralCodeOfOneCodewordUsed",
       [] {
         BitWriter bits;
         DynamicBlockHeader(bits, true, Lengths(257, {{256, 1}}), Lengths(1, {}));
         bits.Bits(0, 1);
         return bits.bytes();
       }(),
       kAccepted},
      {"LiteralCodeOfOneCodewordMissingOneUsed",
       [] {
         BitWriter bits;
         DynamicBlockHeader(bits, true, Lengths(257, {{256, 1}}), Lengths(1, {}));
         bits.Bits(1, 1).Bits(0, 8);
         return bits.bytes();
       }(),
       Fault::kInvalidLiteralLength},
      // Distance codes.
      {"DistanceCodeOverSubscribed",
       SmallBlock(kSmallLiterals, Lengths(3, {{0, 1}, {1, 1}, {2, 1}}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode&) { l.Put(b, 256); }),
       Fault::kDistanceCodeRefused},
      {"DistanceCodeIncomplete",
       SmallBlock(kSmallLiterals, Lengths(2, {{0, 2}, {1, 2}}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode&) { l.Put(b, 256); }),
       Fault::kDistanceCodeRefused},
      {"DistanceCodeEmptyUnused",
       SmallBlock(kSmallLiterals, Lengths(1, {}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode&) { l.Put(b, 256); }),
       kAccepted},
      {"DistanceCodeEmptyUsed",
       SmallBlock(kSmallLiterals, Lengths(1, {}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode&) {
                    l.Put(b, 257);
                    b.Bits(0, 16);
                  }),
       Fault::kInvalidDistance},
      {"DistanceCodeOfOneCodewordUsed",
       SmallBlock(kSmallLiterals, Lengths(2, {{1, 1}}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
                    PutMatch(b, l, d, 3, 2);
                    l.Put(b, 256);
                  }),
       kAccepted},
      {"DistanceCodeOfOneCodewordMissingOneUsed",
       SmallBlock(kSmallLiterals, Lengths(2, {{1, 1}}),
                  [](BitWriter& b, const HuffmanCode& l, const HuffmanCode&) {
                    l.Put(b, 257);
                    b.Bits(1, 1).Bits(0, 16);
                  }),
       Fault::kInvalidDistance},
      // Symbols no stream may use, in fixed blocks.
      {"FixedLiteralLength286",
       FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         l.Put(b, 286);
         d.Put(b, 0);
       }),
       Fault::kInvalidLiteralLength},
      {"FixedLiteralLength287",
       FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         l.Put(b, 287);
         d.Put(b, 0);
       }),
       Fault::kInvalidLiteralLength},
      {"FixedDistance30", FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         l.Put(b, 257);
         d.Put(b, 30);
       }),
       Fault::kInvalidDistance},
      {"FixedDistance31", FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         l.Put(b, 257);
         d.Put(b, 31);
       }),
       Fault::kInvalidDistance},
      // Distances against the output so far.
      {"DistanceOneMoreThanTheOutput",
       FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         PutMatch(b, l, d, 3, 2);
       }),
       Fault::kDistanceTooFarBack},
      {"DistanceOfTheWholeOutput",
       FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         l.Put(b, 'a');
         l.Put(b, 'b');
         PutMatch(b, l, d, 258, 2);
       }),
       kAccepted},
      {"DistanceIntoAnEarlierStoredBlock",
       Concat({StoredBlock(Pattern(40000), false),
               FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
                 PutMatch(b, l, d, 258, 32768);
               })}),
       kAccepted},
      {"TheLongestMatchesOfEveryShortDistance",
       FixedBlock([](BitWriter& b, const HuffmanCode& l, const HuffmanCode& d) {
         for (int i = 0; i < 16; ++i)
           l.Put(b, 'a' + i);
         for (int distance = 1; distance <= 16; ++distance)
           PutMatch(b, l, d, 258, distance);
       }),
       kAccepted},
      {"CodewordsOfEveryLengthUpTo15",
       [] {
         // Lengths 1, 2, ..., 15, 15: a complete code reaching every subtable
         // depth, for the literals and for the distances.
         std::vector<uint8_t> literals(257, 0), distances(16, 0);
         const int symbols[16] = {256, 'a', 'b', 'c', 'd', 'e', 'f', 'g',
                                  'h', 'i', 'j', 'k', 'l', 'm', 257, 258};
         literals.resize(259, 0);
         for (int i = 0; i < 16; ++i) {
           literals[static_cast<std::size_t>(symbols[i])] =
               static_cast<uint8_t>(std::min(i + 1, 15));
           distances[static_cast<std::size_t>(i)] = static_cast<uint8_t>(std::min(i + 1, 15));
         }
         BitWriter bits;
         DynamicBlockHeader(bits, true, literals, distances);
         const HuffmanCode l(literals), d(distances);
         for (int i = 0; i < 200; ++i)
           l.Put(bits, 'a' + i % 13);
         for (int distance : {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193}) {
           PutMatch(bits, l, d, 3, distance);
           PutMatch(bits, l, d, 4, distance + 1);
         }
         l.Put(bits, 256);
         return bits.bytes();
       }(),
       kAccepted},
      {"CodeLengthsThroughEveryRepeat",
       [] {
         // 'a' to 'g' and the end of block 3 bits each, given with all three
         // repeats.
         const std::vector<uint8_t> code = Lengths(19, {{0, 2}, {3, 2}, {16, 2}, {17, 3}, {18, 3}});
         BitWriter bits;
         DynamicBlockStart(bits, true, 257, 1, 19, code);
         const HuffmanCode c(code);
         for (auto [symbol, extra, extra_bits] : {std::tuple{18, 86, 7},  // 0-96: none
                                                  {3, 0, 0},              // 'a'
                                                  {16, 3, 2},             // 'b'-'g': as 'a'
                                                  {18, 127, 7},           // 104-241: none
                                                  {17, 7, 3},             // 242-251: none
                                                  {17, 1, 3},             // 252-255: none
                                                  {3, 0, 0},              // the end of block
                                                  {0, 0, 0}}) {  // the one distance, unused
           c.Put(bits, symbol);
           bits.Bits(static_cast<uint32_t>(extra), extra_bits);
         }
         const HuffmanCode l(Lengths(
             257,
             {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {'e', 3}, {'f', 3}, {'g', 3}, {256, 3}}));
         for (int ch : {'g', 'e', 'a', 'd'})
           l.Put(bits, ch);
         l.Put(bits, 256);
         return bits.bytes();
       }(),
       kAccepted},
  };
}

// How the stream is handed over, as the size of each next piece: whole,
// every byte a piece of its own, or random pieces of 1 to 9 bytes.
std::function<std::size_t()> Whole() {
  return [] { return SIZE_MAX; };
}
std::function<std::size_t()> ByteByByte() {
  return [] { return std::size_t{1}; };
}
std::function<std::size_t()> RandomPieces(unsigned seed) {
  auto random = std::make_shared<std::mt19937>(seed);
  return [random] { return std::size_t{1} + (*random)() % 9; };
}

class InflaterAgainstZlib : public ::testing::TestWithParam<Crafted> {};

TEST_P(InflaterAgainstZlib, SameOutcomeWholeAndInPiecesAndCutShort) {
  const Crafted& c = GetParam();
  const InflateOutcome zlib = InflateWithZlib(c.deflate, kOutputLimit);
  ASSERT_EQ(zlib.end, c.fault ? InflateOutcome::End::kCorrupt : InflateOutcome::End::kEnded)
      << zlib;
  ASSERT_EQ(zlib.fault, c.fault) << zlib;
  EXPECT_EQ(InflateWithOurs(c.deflate, kOutputLimit, Whole()), zlib);
  EXPECT_EQ(InflateWithOurs(c.deflate, kOutputLimit, ByteByByte()), zlib);
  EXPECT_EQ(InflateWithOurs(c.deflate, kOutputLimit, RandomPieces(1), 7), zlib);
  // Every cut of a short stream; of a long one, one in 97 bytes.
  const std::size_t step = c.deflate.size() <= 1000 ? 1 : 97;
  for (std::size_t cut = 0; cut < c.deflate.size(); cut += step) {
    const std::span<const uint8_t> prefix(c.deflate.data(), cut);
    ASSERT_EQ(InflateWithOurs(prefix, kOutputLimit, ByteByByte()),
              InflateWithZlib(prefix, kOutputLimit))
        << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Crafted, InflaterAgainstZlib, ::testing::ValuesIn(CraftedStreams()),
                         [](const auto& crafted) { return crafted.param.name; });

// Real streams of every strategy and level, and a few flushes between
// blocks, as an encoder writes them: the fast loop's ground.
TEST(InflaterAgainstZlib, ZlibOwnStreams) {
  std::mt19937 random(5);
  Bytes raw;
  for (int i = 0; i < 200000; ++i) {
    // Runs and repeats at every distance, among noise.
    const int kind = static_cast<int>(random() % 8);
    if (kind == 0 && raw.size() > 40000) {
      const std::size_t from = raw.size() - 1 - random() % 40000;
      for (std::size_t k = 0; k < 300; ++k)
        raw.push_back(raw[from + k]);
    } else {
      raw.push_back(static_cast<uint8_t>(kind < 4 ? random() % 4 : random()));
    }
  }
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE("strategy " + std::to_string(strategy) + ", level " + std::to_string(level));
      const Bytes deflate = test::Deflate(raw, level, strategy, Z_FINISH);
      const InflateOutcome zlib = InflateWithZlib(deflate, raw.size() + 1);
      ASSERT_EQ(zlib.end, InflateOutcome::End::kEnded);
      EXPECT_EQ(InflateWithOurs(deflate, raw.size() + 1, Whole()), zlib);
      EXPECT_EQ(InflateWithOurs(deflate, raw.size() + 1, RandomPieces(2), 1000), zlib);
    }
  }
}

// The most entries a root table of root_bits and its subtables take for any
// complete code of at most `symbols` codewords of up to 15 bits, counted
// over every such code with the tables' rule: the codewords longer than the
// root under one root entry share a subtable as deep as the longest of
// them. In canonical order these codewords fill the subtables one after
// another, shortest first, which is what the search walks through.
class LargestTable {
 public:
  LargestTable(int symbols, int root_bits)
      : symbols_(symbols),
        root_bits_(root_bits),
        widest_(1 << (kLongest - root_bits)),
        most_subtables_(symbols / 2),
        memo_(static_cast<std::size_t>(kLongest - root_bits) * (widest_ + 1) *
                  (most_subtables_ + 1) * (symbols + 1),
              kUnknown) {}

  int Entries() {
    const int root = 1 << root_bits_;
    int most = 0;
    // k root entries lead to subtables, each of two codewords or more; the
    // other entries take the fewest codewords that cover them.
    for (int k = 1; k <= root && k <= most_subtables_; ++k) {
      const int in_root = std::popcount(static_cast<unsigned>(root - k));
      if (in_root > symbols_) continue;
      most = std::max(most, Subtables(root_bits_ + 1, 2, k - 1, symbols_ - in_root));
    }
    return root + most;
  }

 private:
  static constexpr int kLongest = 15;
  static constexpr int kUnknown = -2;
  static constexpr int kImpossible = -1;

  // The entries of the subtable being filled, which has `open` free places
  // for codewords of `bits`, and of the `untouched` ones after it, with
  // `left` codewords to spend.
  int Subtables(int bits, int open, int untouched, int left) {
    int& memo = memo_[Index(bits, open, untouched, left)];
    if (memo != kUnknown) return memo;
    int most = kImpossible;
    for (int here = 0; here <= open && here <= left; ++here) {
      int entries;
      if (here == open) {
        // The subtable is full, as deep as these codewords.
        const int size = 1 << (bits - root_bits_);
        const int rest = untouched == 0 ? 0 : Subtables(bits, size, untouched - 1, left - here);
        entries = rest == kImpossible ? kImpossible : size + rest;
      } else {
        if (bits == kLongest) continue;
        entries = Subtables(bits + 1, 2 * (open - here), untouched, left - here);
      }
      most = std::max(most, entries);
    }
    return memo = most;
  }

  std::size_t Index(int bits, int open, int untouched, int left) const {
    return ((static_cast<std::size_t>(bits - root_bits_ - 1) * (widest_ + 1) +
             static_cast<std::size_t>(open)) *
                (most_subtables_ + 1) +
            static_cast<std::size_t>(untouched)) *
               (static_cast<std::size_t>(symbols_) + 1) +
           static_cast<std::size_t>(left);
  }

  int symbols_;
  int root_bits_;
  int widest_;
  int most_subtables_;
  std::vector<int> memo_;
};

// The fixed codes have no codeword past the root, so the dynamic codes set
// the tables' sizes.
TEST(HuffmanTables, HoldTheLargestCompleteCodes) {
  EXPECT_LE(LargestTable(286, huffman::kLiteralRootBits).Entries(), huffman::kLiteralTableSize);
  EXPECT_LE(LargestTable(30, huffman::kDistanceRootBits).Entries(), huffman::kDistanceTableSize);
}

}  // namespace
}  // namespace filter
