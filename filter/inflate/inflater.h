#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter/inflate/bit_cursor.h"
#include "filter/inflate/huffman_tables.h"
#include "filter/inflate/inflate_fault.h"

namespace filter {

// Raw DEFLATE data to bytes, streaming: the input comes in pieces, the
// output goes where the caller says, and either may run out at any bit.
// It accepts exactly the streams zlib's raw inflate accepts (with its 32 KiB
// window) and produces the same bytes; it refuses the others for the same
// reason (fault()), having used the same input bytes and delivered every
// byte decoded before the fault.
//
// The output is its own window: a match reads the bytes before the write
// position, so the caller keeps the last min(produced, 32768) bytes it was
// given in memory in front of each new output position.
class Inflater {
 public:
  // How far back a match may reach: the output the caller keeps in front of
  // each new output position.
  static constexpr std::size_t kWindowSize = 32768;

  enum class Result {
    kNeedsInput,  // the piece is used up; more bytes are needed
    kOutputFull,  // no room left for the next byte
    kEnded,       // the final block is complete
    kCorrupt,     // not a stream zlib accepts
  };
  struct Step {
    std::size_t consumed;
    std::size_t produced;
    Result result;
  };

  // Inflates from in into [out, out_end). consumed counts the bytes whose
  // bits were used, every one of them up to the fault of a corrupt stream or
  // the end of the final block, so the bytes after the DEFLATE data are
  // never among them.
  Step Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end);

  // While a stored block is copied and nothing of it is in hand: the bytes
  // of the block still to come. The caller may read up to that many straight
  // into the output at the write position and pass them as the next piece,
  // with out at their first byte; the block's copy then leaves them where
  // they are and counts them like any other output.
  std::size_t StoredBytesWanted() const;

  // The rule the stream broke, once Inflate has returned kCorrupt.
  Fault fault() const { return fault_; }

 private:
  enum class BlockStage : uint8_t {
    kBlockHeader,
    kStoredLengths,
    kStoredCopy,
    kTableCounts,
    kCodeLengthCode,
    kCodeLengths,
    kSymbols,
    kMatch,
    kEnded,
    kCorrupt,
  };

  // Each stage's step: a result that ends the call, or none when the stage
  // has moved on and the next one runs.
  using Stop = std::optional<Result>;
  Result Run(uint8_t*& out, uint8_t* out_end);
  Stop ReadBlockHeader(bool room_for_output);
  void PassEmptyBlocks(bool room_for_output);
  Stop ReadStoredLengths();
  Stop CopyStored(uint8_t*& out, uint8_t* out_end);
  Stop ReadTableCounts();
  Stop ReadCodeLengthCode();
  Stop ReadCodeLengths();
  Stop BuildDynamicTables();
  Stop DecodeSymbols(uint8_t*& out, uint8_t* out_end);
  Stop DecodeOneSymbol(uint8_t*& out, uint8_t* out_end);
  Stop DecodeFast(uint8_t*& out, uint8_t* out_end);
  Stop CopyMatch(uint8_t*& out, uint8_t* out_end);
  Result Corrupt(Fault fault);
  void EndBlock();
  // The oldest byte a match may reach back to in this call.
  const uint8_t* WindowStart() const;

  // The input: the bits not yet used, lowest first, in a 64-bit buffer
  // filled from the piece of compressed bytes the caller hands over; the
  // buffer survives from one piece to the next.
  //
  // The careful operations take a byte only when the bits held fall short
  // of what the next step needs, so between steps fewer than 8 bits are
  // held and everything taken is used, as the error offsets and the end of
  // the stream require. Bits above the count are zero outside the fast
  // loops, which work on a BitCursor of the same bits.
  class BitReader {
   public:
    void Attach(std::span<const uint8_t> in);
    const uint8_t* next() const { return next_; }
    std::size_t BytesLeft() const { return static_cast<std::size_t>(end_ - next_); }
    unsigned count() const { return count_; }
    uint64_t bits() const { return bits_; }

    // Takes one byte into the buffer; false when the piece is used up.
    bool PullByte();
    // Takes bytes until n bits (at most 56) are held; false when the piece
    // runs out first.
    bool Need(unsigned n);
    uint32_t Peek(unsigned n) const;
    void Drop(unsigned n);
    uint32_t Take(unsigned n);
    // Whole bytes straight from the piece, when no bits are held.
    const uint8_t* TakeBytes(std::size_t n);
    // Drops the bits left of the current byte.
    void AlignToByte();

    BitCursor Save() const { return {bits_, count_, next_}; }
    // Takes the cursor's bits back, handing the whole bytes still held back
    // to the piece they came from and clearing the bits above the count.
    void Restore(const BitCursor& c);

   private:
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
  };

  BitReader in_;
  BlockStage stage_ = BlockStage::kBlockHeader;
  bool final_block_ = false;
  Fault fault_ = Fault::kInvalidBlockType;
  uint64_t total_out_ = 0;
  // The first byte of this call's output, for the window.
  const uint8_t* call_out_ = nullptr;

  uint32_t stored_left_ = 0;
  uint32_t match_left_ = 0;
  uint32_t match_distance_ = 0;

  // The dynamic block header being read.
  uint16_t literal_codes_ = 0;
  uint16_t distance_codes_ = 0;
  uint16_t code_length_codes_ = 0;
  uint16_t lengths_read_ = 0;
  uint8_t code_length_lengths_[19] = {};
  uint8_t lengths_[286 + 30] = {};

  const huffman::LiteralLengthTable* literals_ = nullptr;
  const huffman::DistanceTable* distances_ = nullptr;
  huffman::CodeLengthTable code_lengths_;
  huffman::LiteralLengthTable dynamic_literals_;
  huffman::DistanceTable dynamic_distances_;
};

}  // namespace filter
