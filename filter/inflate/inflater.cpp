#include "filter/inflate/inflater.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace filter {
namespace {

using huffman::CodewordBits;
using huffman::ExtraBits;
using huffman::Lookup;
using huffman::LowBits;
using huffman::SymbolBits;
using huffman::Value;

// The fast loop refills once per step: a match, or up to three entries of
// literals. Whatever a step takes must be held after one refill.
constexpr unsigned kLongestCodeword = 15;
constexpr unsigned kMostLengthExtraBits = 5;
constexpr unsigned kMostDistanceExtraBits = 13;
constexpr int kLiteralEntriesPerStep = 3;
static_assert(kLongestCodeword + kMostLengthExtraBits + kLongestCodeword + kMostDistanceExtraBits <=
                  BitCursor::kBitsAfterRefill,
              "a match and its extra bits fit in one refill");
static_assert(kLiteralEntriesPerStep * kLongestCodeword <= BitCursor::kBitsAfterRefill,
              "the literal entries of a step fit in one refill");

constexpr std::size_t kFastInputBytes = BitCursor::kRefillBytes;

// Matches are copied in blocks of at most 16 bytes (8 for some of the
// nearer ones), so a copy writes less than a block past its end.
constexpr std::size_t kMatchCopyBlock = 16;
constexpr std::ptrdiff_t kLongestMatch = 258;
constexpr std::ptrdiff_t kFastOutputRoom =
    kLongestMatch + static_cast<std::ptrdiff_t>(kMatchCopyBlock) - 1;
// Each literal entry stores two bytes, whether it holds one or two.
static_assert(kLiteralEntriesPerStep * 2 <= kFastOutputRoom,
              "the literal entries of a step fit in the room");

// The fixed code's end of block is its first codeword of seven bits, all
// zeros. An empty block takes at most 3 + 7 + 32 bits: an empty stored
// block's header, the rest of its byte and its lengths.
constexpr unsigned kFixedEndOfBlockBits = 7;
constexpr unsigned kMostEmptyBlockBits = 3 + 7 + 32;
static_assert(kMostEmptyBlockBits <= BitCursor::kBitsAfterRefill);

// Both bytes of a literal entry's value, the first at out, in one store.
inline void StoreLiterals(uint8_t* out, uint32_t value) {
  auto both = static_cast<uint16_t>(value);
  if constexpr (std::endian::native == std::endian::big) both = __builtin_bswap16(both);
  std::memcpy(out, &both, sizeof both);
}

// The first literal of a pair as an entry of its own; other entries as
// they are.
inline constexpr uint32_t FirstSymbol(uint32_t entry) {
  if (!(entry & huffman::kPair)) return entry;
  return (Value(entry) & 0xFF) << 16 | huffman::kLiteral | huffman::kOneLiteral |
         CodewordBits(entry) << 8 | CodewordBits(entry);
}

// N bytes through a temporary, so a copy from N or more bytes back is right
// even where the two overlap.
template <std::size_t N>
inline void CopyBlock(uint8_t* dst, const uint8_t* src) {
  uint8_t block[N];
  std::memcpy(block, src, N);
  std::memcpy(dst, block, N);
}

// Copies forward from src, N or more bytes behind out, a block of N at a
// time until out reaches end.
template <std::size_t N>
inline void CopyInBlocks(uint8_t* out, const uint8_t* src, const uint8_t* end) {
  do {
    CopyBlock<N>(out, src);
    out += N;
    src += N;
  } while (out < end);
}

#if defined(__ARM_NEON)
// For a distance below a block: lane i of a match's first block is the byte
// i % distance of the bytes the distance reaches back to, and from there on
// the output repeats with the smallest multiple of the distance that is a
// block or more.
struct ShortDistances {
  uint8_t lanes[kMatchCopyBlock][kMatchCopyBlock];
  uint8_t period[kMatchCopyBlock];
};
constexpr ShortDistances kShortDistances = [] {
  ShortDistances t{};
  for (std::size_t distance = 1; distance < kMatchCopyBlock; ++distance) {
    for (std::size_t i = 0; i < kMatchCopyBlock; ++i)
      t.lanes[distance][i] = static_cast<uint8_t>(i % distance);
    t.period[distance] =
        static_cast<uint8_t>((kMatchCopyBlock + distance - 1) / distance * distance);
  }
  return t;
}();

// Copies a match in whole blocks, writing up to kMatchCopyBlock - 1 bytes
// past its end; a distance below a block takes one table lookup for the
// first block, which reads the block at the source but uses only the bytes
// before the output.
inline uint8_t* CopyMatchInWords(uint8_t* out, uint32_t length, uint32_t distance) {
  static_assert(kMatchCopyBlock == sizeof(uint8x16_t));
  uint8_t* const end = out + length;
  const uint8_t* src = out - distance;
  if (distance >= kMatchCopyBlock) {
    CopyInBlocks<kMatchCopyBlock>(out, src, end);
  } else {
    vst1q_u8(out, vqtbl1q_u8(vld1q_u8(src), vld1q_u8(kShortDistances.lanes[distance])));
    const std::ptrdiff_t period = kShortDistances.period[distance];
    for (uint8_t* p = out + kMatchCopyBlock; p < end; p += kMatchCopyBlock)
      CopyBlock<kMatchCopyBlock>(p, p - period);
  }
  return end;
}
#else
// For a distance below 8: the smallest multiple of it that is 8 or more.
// The output repeats with every multiple of the distance, so once 8 bytes
// are out the rest can be copied a word at a time from that far back.
constexpr uint8_t kWordPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies a match in whole words, writing up to kMatchCopyBlock - 1 bytes
// past its end.
inline uint8_t* CopyMatchInWords(uint8_t* out, uint32_t length, uint32_t distance) {
  uint8_t* const end = out + length;
  const uint8_t* src = out - distance;
  if (distance >= kMatchCopyBlock) {
    CopyInBlocks<kMatchCopyBlock>(out, src, end);
  } else if (distance >= 8) {
    CopyInBlocks<8>(out, src, end);
  } else {
    for (int i = 0; i < 8; ++i)
      out[i] = src[i];
    const std::ptrdiff_t period = kWordPeriod[distance];
    for (uint8_t* p = out + 8; p < end; p += 8)
      CopyBlock<8>(p, p - period);
  }
  return end;
}
#endif

}  // namespace

// The input's operations, inline beside the stages that use them.
inline void Inflater::BitReader::Attach(std::span<const uint8_t> in) {
  next_ = in.data();
  end_ = in.data() + in.size();
}

inline bool Inflater::BitReader::PullByte() {
  if (next_ == end_) return false;
  bits_ |= uint64_t{*next_++} << count_;
  count_ += 8;
  return true;
}

inline bool Inflater::BitReader::Need(unsigned n) {
  while (count_ < n) {
    if (!PullByte()) return false;
  }
  return true;
}

inline uint32_t Inflater::BitReader::Peek(unsigned n) const {
  return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
}

inline void Inflater::BitReader::Drop(unsigned n) {
  bits_ >>= n;
  count_ -= n;
}

inline uint32_t Inflater::BitReader::Take(unsigned n) {
  const uint32_t value = Peek(n);
  Drop(n);
  return value;
}

inline const uint8_t* Inflater::BitReader::TakeBytes(std::size_t n) {
  const uint8_t* bytes = next_;
  next_ += n;
  return bytes;
}

inline void Inflater::BitReader::AlignToByte() {
  Drop(count_ & 7);
}

inline void Inflater::BitReader::Restore(const BitCursor& c) {
  next_ = c.next - (c.count >> 3);
  count_ = c.count & 7;
  bits_ = c.bits & ((uint64_t{1} << count_) - 1);
}

Inflater::Step Inflater::Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end) {
  in_.Attach(in);
  call_out_ = out;
  uint8_t* const out_begin = out;
  const Result result = Run(out, out_end);
  const auto produced = static_cast<std::size_t>(out - out_begin);
  total_out_ += produced;
  return {static_cast<std::size_t>(in_.next() - in.data()), produced, result};
}

std::size_t Inflater::StoredBytesWanted() const {
  return stage_ == BlockStage::kStoredCopy && in_.count() == 0 ? stored_left_ : 0;
}

const uint8_t* Inflater::WindowStart() const {
  return call_out_ - std::min<uint64_t>(total_out_, kWindowSize);
}

Inflater::Result Inflater::Corrupt(Fault fault) {
  stage_ = BlockStage::kCorrupt;
  fault_ = fault;
  return Result::kCorrupt;
}

void Inflater::EndBlock() {
  stage_ = final_block_ ? BlockStage::kEnded : BlockStage::kBlockHeader;
}

Inflater::Result Inflater::Run(uint8_t*& out, uint8_t* out_end) {
  for (;;) {
    Stop stop;
    switch (stage_) {
      case BlockStage::kBlockHeader:
        stop = ReadBlockHeader(out != out_end);
        break;
      case BlockStage::kStoredLengths:
        stop = ReadStoredLengths();
        break;
      case BlockStage::kStoredCopy:
        stop = CopyStored(out, out_end);
        break;
      case BlockStage::kTableCounts:
        stop = ReadTableCounts();
        break;
      case BlockStage::kCodeLengthCode:
        stop = ReadCodeLengthCode();
        break;
      case BlockStage::kCodeLengths:
        stop = ReadCodeLengths();
        break;
      case BlockStage::kSymbols:
        stop = DecodeSymbols(out, out_end);
        break;
      case BlockStage::kMatch:
        stop = CopyMatch(out, out_end);
        break;
      case BlockStage::kEnded:
        return Result::kEnded;
      case BlockStage::kCorrupt:
        return Result::kCorrupt;
    }
    if (stop) return *stop;
  }
}

Inflater::Stop Inflater::ReadBlockHeader(bool room_for_output) {
  PassEmptyBlocks(room_for_output);
  if (stage_ == BlockStage::kEnded) return std::nullopt;
  if (!in_.Need(3)) return Result::kNeedsInput;
  final_block_ = in_.Take(1) == 1;
  switch (in_.Take(2)) {
    case 0:
      in_.AlignToByte();
      stage_ = BlockStage::kStoredLengths;
      return std::nullopt;
    case 1:
      literals_ = &huffman::FixedLiteralLengthTable();
      distances_ = &huffman::FixedDistanceTable();
      stage_ = BlockStage::kSymbols;
      return std::nullopt;
    case 2:
      stage_ = BlockStage::kTableCounts;
      return std::nullopt;
    default:
      return Corrupt(Fault::kInvalidBlockType);
  }
}

// Empty blocks need nothing of the other stages, so a run of them is passed
// over here with the bits in registers, as in the fast loop, and a stream
// of little else costs little per byte: stored blocks of no bytes, and
// fixed blocks whose first symbol ends them. It leaves before any other
// block, with the stage unchanged, after the final block, or near the end
// of the piece.
//
// It reads the block header as ReadBlockHeader does and a stored block's
// lengths as ReadStoredLengths does, and for a fixed block it stops for
// room as DecodeOneSymbol does; anything it does not pass, those stages read
// from where it left: keep it in step with them.
void Inflater::PassEmptyBlocks(bool room_for_output) {
  if (in_.count() >= 8 || in_.BytesLeft() < kFastInputBytes) return;
  BitCursor r = in_.Save();
  const uint8_t* const in_last = r.next + in_.BytesLeft() - kFastInputBytes;
  for (;;) {
    // A refill only where a block may not be held whole, so that several
    // fixed blocks come out of one.
    if (r.count < kMostEmptyBlockBits) {
      if (r.next > in_last) break;
      r.Refill();
    }
    const auto header = static_cast<uint32_t>(r.bits & 7);
    const uint32_t type = header >> 1;
    if (type == 0) {
      // The lengths start at the next byte: 0 and its complement.
      const unsigned to_lengths = 3 + ((r.count - 3) & 7);
      if (((r.bits >> to_lengths) & 0xFFFFFFFF) != 0xFFFF0000) break;
      r.Drop(to_lengths + 32);
    } else {
      // Like the symbols stage, this stops for room before an end of block.
      if (type != 1 || !room_for_output) break;
      if (((r.bits >> 3) & ((1u << kFixedEndOfBlockBits) - 1)) != 0) break;
      r.Drop(3 + kFixedEndOfBlockBits);
    }
    if (header & 1) {
      final_block_ = true;
      stage_ = BlockStage::kEnded;
      break;
    }
  }
  in_.Restore(r);
}

Inflater::Stop Inflater::ReadStoredLengths() {
  if (!in_.Need(32)) return Result::kNeedsInput;
  const uint32_t length = in_.Take(16);
  const uint32_t inverse = in_.Take(16);
  if (length != (~inverse & 0xFFFF)) return Corrupt(Fault::kStoredLengthsDisagree);
  stored_left_ = length;
  stage_ = BlockStage::kStoredCopy;
  if (stored_left_ == 0) EndBlock();
  return std::nullopt;
}

// After the aligned lengths nothing is held, so the block comes straight
// from the piece, which may already lie where the bytes go.
Inflater::Stop Inflater::CopyStored(uint8_t*& out, uint8_t* out_end) {
  const std::size_t n = std::min<std::size_t>(
      {stored_left_, in_.BytesLeft(), static_cast<std::size_t>(out_end - out)});
  const uint8_t* const from = in_.TakeBytes(n);
  if (from != out) std::memcpy(out, from, n);
  out += n;
  stored_left_ -= static_cast<uint32_t>(n);
  if (stored_left_ == 0) {
    EndBlock();
    return std::nullopt;
  }
  return out == out_end ? Result::kOutputFull : Result::kNeedsInput;
}

Inflater::Stop Inflater::ReadTableCounts() {
  if (!in_.Need(14)) return Result::kNeedsInput;
  literal_codes_ = static_cast<uint16_t>(in_.Take(5) + 257);
  distance_codes_ = static_cast<uint16_t>(in_.Take(5) + 1);
  code_length_codes_ = static_cast<uint16_t>(in_.Take(4) + 4);
  if (literal_codes_ > 286 || distance_codes_ > 30) return Corrupt(Fault::kTooManyCodes);
  std::fill(std::begin(code_length_lengths_), std::end(code_length_lengths_), 0);
  lengths_read_ = 0;
  stage_ = BlockStage::kCodeLengthCode;
  return std::nullopt;
}

Inflater::Stop Inflater::ReadCodeLengthCode() {
  while (lengths_read_ < code_length_codes_) {
    if (!in_.Need(3)) return Result::kNeedsInput;
    code_length_lengths_[huffman::kCodeLengthOrder[lengths_read_++]] =
        static_cast<uint8_t>(in_.Take(3));
  }
  return BuildDynamicTables();
}

// A code length comes whole, its codeword and its repeat count together, or
// not at all, so a piece may end anywhere inside it.
Inflater::Stop Inflater::ReadCodeLengths() {
  const unsigned total = literal_codes_ + distance_codes_;
  while (lengths_read_ < total) {
    uint32_t entry;
    for (;;) {
      entry = code_lengths_.entries[in_.Peek(huffman::kCodeLengthBits)];
      if (CodewordBits(entry) <= in_.count()) break;
      if (!in_.PullByte()) return Result::kNeedsInput;
    }
    const unsigned codeword_bits = CodewordBits(entry);
    const uint32_t symbol = Value(entry);
    if (symbol < 16) {
      in_.Drop(codeword_bits);
      lengths_[lengths_read_++] = static_cast<uint8_t>(symbol);
      continue;
    }
    const unsigned extra_bits = huffman::RepeatExtraBits(symbol);
    if (!in_.Need(codeword_bits + extra_bits)) return Result::kNeedsInput;
    in_.Drop(codeword_bits);
    const uint32_t extra = in_.Take(extra_bits);
    uint8_t length = 0;
    unsigned repeat = huffman::RepeatCount(symbol, extra);
    if (symbol == 16) {
      if (lengths_read_ == 0) return Corrupt(Fault::kRepeatRefused);
      length = lengths_[lengths_read_ - 1];
    }
    if (lengths_read_ + repeat > total) return Corrupt(Fault::kRepeatRefused);
    std::fill_n(lengths_ + lengths_read_, repeat, length);
    lengths_read_ = static_cast<uint16_t>(lengths_read_ + repeat);
  }
  return BuildDynamicTables();
}

// Every table of a dynamic block is built here, once the lengths of its
// code are in: first the code-length code's, then the literal/length and
// distance codes'. The stage moves on past the lengths read.
Inflater::Stop Inflater::BuildDynamicTables() {
  if (stage_ == BlockStage::kCodeLengthCode) {
    if (std::optional<Fault> fault =
            huffman::BuildCodeLengthTable(code_length_lengths_, code_lengths_)) {
      return Corrupt(*fault);
    }
    lengths_read_ = 0;
    stage_ = BlockStage::kCodeLengths;
    return std::nullopt;
  }
  const std::span<const uint8_t> literal_lengths(lengths_, literal_codes_);
  const std::span<const uint8_t> distance_lengths(lengths_ + literal_codes_, distance_codes_);
  if (std::optional<Fault> fault = huffman::BuildBlockTables(
          literal_lengths, distance_lengths, dynamic_literals_, dynamic_distances_)) {
    return Corrupt(*fault);
  }
  literals_ = &dynamic_literals_;
  distances_ = &dynamic_distances_;
  stage_ = BlockStage::kSymbols;
  return std::nullopt;
}

Inflater::Stop Inflater::DecodeSymbols(uint8_t*& out, uint8_t* out_end) {
  while (stage_ == BlockStage::kSymbols) {
    // The fast loop starts only where nothing is held beyond the current
    // byte, so the bytes it hands back are all of this piece.
    if (in_.count() < 8 && in_.BytesLeft() >= kFastInputBytes && out_end - out >= kFastOutputRoom) {
      if (Stop stop = DecodeFast(out, out_end)) return stop;
      continue;
    }
    if (Stop stop = DecodeOneSymbol(out, out_end)) return stop;
  }
  return std::nullopt;
}

// The careful path: one symbol with everything it needs, looked up with the
// bits in hand and a byte taken only where a codeword is longer than them.
// Nothing is used until the whole symbol is in hand.
//
// It tells the same five cases apart as DecodeFast, in the same order and
// with the same faults (a literal, the end of block or an invalid symbol, a
// length, an invalid distance, a distance too far back): keep the two in
// step.
Inflater::Stop Inflater::DecodeOneSymbol(uint8_t*& out, uint8_t* out_end) {
  if (out == out_end) return Result::kOutputFull;
  uint32_t entry;
  for (;;) {
    entry = FirstSymbol(Lookup<huffman::kLiteralRootBits>(literals_->entries, in_.bits()));
    if (CodewordBits(entry) <= in_.count()) break;
    if (!in_.PullByte()) return Result::kNeedsInput;
  }
  const unsigned literal_bits = CodewordBits(entry);
  if (entry & huffman::kLiteral) {
    in_.Drop(literal_bits);
    *out++ = static_cast<uint8_t>(Value(entry));
    return std::nullopt;
  }
  if (entry & (huffman::kEndOfBlock | huffman::kInvalid)) {
    in_.Drop(literal_bits);
    if (entry & huffman::kInvalid) return Corrupt(Fault::kInvalidLiteralLength);
    EndBlock();
    return std::nullopt;
  }
  const unsigned length_bits = literal_bits + ExtraBits(entry);
  if (!in_.Need(length_bits)) return Result::kNeedsInput;
  const uint32_t length = Value(entry) + LowBits(in_.bits() >> literal_bits, ExtraBits(entry));
  uint32_t distance_entry;
  for (;;) {
    distance_entry =
        Lookup<huffman::kDistanceRootBits>(distances_->entries, in_.bits() >> length_bits);
    if (length_bits + CodewordBits(distance_entry) <= in_.count()) break;
    if (!in_.PullByte()) return Result::kNeedsInput;
  }
  const unsigned code_bits = length_bits + CodewordBits(distance_entry);
  if (distance_entry & huffman::kInvalid) {
    in_.Drop(code_bits);
    return Corrupt(Fault::kInvalidDistance);
  }
  const unsigned all_bits = code_bits + ExtraBits(distance_entry);
  if (!in_.Need(all_bits)) return Result::kNeedsInput;
  const uint32_t distance =
      Value(distance_entry) + LowBits(in_.bits() >> code_bits, ExtraBits(distance_entry));
  in_.Drop(all_bits);
  if (static_cast<std::ptrdiff_t>(distance) > out - WindowStart()) {
    return Corrupt(Fault::kDistanceTooFarBack);
  }
  match_left_ = length;
  match_distance_ = distance;
  stage_ = BlockStage::kMatch;
  return std::nullopt;
}

// Byte by byte, as far as the room goes: near the end of the output.
Inflater::Stop Inflater::CopyMatch(uint8_t*& out, uint8_t* out_end) {
  const auto n = static_cast<uint32_t>(std::min<std::ptrdiff_t>(match_left_, out_end - out));
  const uint8_t* src = out - match_distance_;
  for (uint32_t i = 0; i < n; ++i)
    out[i] = src[i];
  out += n;
  match_left_ -= n;
  if (match_left_ > 0) return Result::kOutputFull;
  stage_ = BlockStage::kSymbols;
  return std::nullopt;
}

// The fast loop: whole symbols while at least kFastInputBytes are left in
// the piece and kFastOutputRoom in the output, so that it checks neither
// end inside a symbol. It leaves at the end of a block, at a fault, or near
// either end, handing back the whole bytes it holds.
//
// Its cases are DecodeOneSymbol's, with the same faults: keep the two in
// step.
Inflater::Stop Inflater::DecodeFast(uint8_t*& out_ref, uint8_t* out_end) {
  // Locals, so that the compiler keeps all of them in registers.
  BitCursor r = in_.Save();
  uint8_t* out = out_ref;
  const uint8_t* const in_last = r.next + in_.BytesLeft() - kFastInputBytes;
  // The room was checked on entry, so this is inside the output.
  const uint8_t* const out_last = out_end - kFastOutputRoom;
  const uint32_t* const literals = literals_->entries;
  const uint32_t* const distances = distances_->entries;
  const uint8_t* const window = WindowStart();
  r.Refill();
  // The entry of the next symbol is looked up as soon as its bits are in
  // place, ahead of the refill, and looked up again only where it used bits
  // that were not yet held.
  uint32_t entry = Lookup<huffman::kLiteralRootBits>(literals, r.bits);
  Stop stop;
  for (;;) {
    if (entry & huffman::kLiteral) {
      // Up to three entries of one or two literals fit in the bits of one
      // refill. Both bytes of an entry are stored and the output moves on
      // by one or two, which costs less than telling them apart.
      for (int i = 0; i < kLiteralEntriesPerStep && (entry & huffman::kLiteral); ++i) {
        r.Drop(SymbolBits(entry));
        StoreLiterals(out, Value(entry));
        out += huffman::LiteralCount(entry);
        entry = Lookup<huffman::kLiteralRootBits>(literals, r.bits);
      }
    } else {
      if (entry & (huffman::kEndOfBlock | huffman::kInvalid)) {
        r.Drop(SymbolBits(entry));
        if (entry & huffman::kInvalid) {
          stop = Corrupt(Fault::kInvalidLiteralLength);
        } else {
          EndBlock();
        }
        break;
      }
      // The extra bits of a length or distance are the ones after its
      // codeword among the bits its symbol takes.
      const uint32_t length =
          Value(entry) + (LowBits(r.bits, SymbolBits(entry)) >> CodewordBits(entry));
      r.Drop(SymbolBits(entry));
      const uint32_t distance_entry = Lookup<huffman::kDistanceRootBits>(distances, r.bits);
      if (distance_entry & huffman::kInvalid) {
        r.Drop(SymbolBits(distance_entry));
        stop = Corrupt(Fault::kInvalidDistance);
        break;
      }
      const uint32_t distance =
          Value(distance_entry) +
          (LowBits(r.bits, SymbolBits(distance_entry)) >> CodewordBits(distance_entry));
      r.Drop(SymbolBits(distance_entry));
      if (static_cast<std::ptrdiff_t>(distance) > out - window) {
        stop = Corrupt(Fault::kDistanceTooFarBack);
        break;
      }
      entry = Lookup<huffman::kLiteralRootBits>(literals, r.bits);
      out = CopyMatchInWords(out, length, distance);
    }
    if (r.next > in_last || out > out_last) break;
    const unsigned held = r.count;
    r.Refill();
    if (SymbolBits(entry) > held) entry = Lookup<huffman::kLiteralRootBits>(literals, r.bits);
  }
  in_.Restore(r);
  out_ref = out;
  return stop;
}

}  // namespace filter
