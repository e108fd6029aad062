#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "support/png_builder.h"

namespace filter::test {

// Bits into bytes, least significant first, as DEFLATE packs them.
class BitWriter {
 public:
  // The low `count` bits of value, lowest first: header fields, extra bits.
  BitWriter& Bits(uint32_t value, int count);
  // A Huffman codeword, which goes in from its most significant bit.
  BitWriter& Code(uint32_t codeword, int length);
  // Zero bits up to the next byte boundary, as before a stored block's
  // lengths.
  BitWriter& AlignToByte();

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bit_count_ = 0;
};

// A Huffman code given by its code lengths (0: the symbol has no codeword),
// with the canonical codewords of DEFLATE. Lengths may describe an
// incomplete or over-subscribed code; the codewords then follow the same
// counting rule, so a test can write whatever such a code would give.
class HuffmanCode {
 public:
  explicit HuffmanCode(std::vector<uint8_t> lengths);

  // Writes the codeword of symbol, which must have one.
  void Put(BitWriter& bits, int symbol) const;

  static HuffmanCode FixedLiteralLengths();
  static HuffmanCode FixedDistances();

 private:
  std::vector<uint8_t> lengths_;
  std::vector<uint32_t> codewords_;
};

// A dynamic block header: BFINAL and BTYPE 2, the counts HLIT, HDIST and
// HCLEN as the numbers of codes (257.., 1.., 4..), then the code-length code
// lengths, indexed by symbol, of the first hclen symbols in the header's
// order (16, 17, 18, 0, 8, 7, ...). The caller writes the code lengths
// themselves with that code.
void DynamicBlockStart(BitWriter& bits, bool final, int hlit, int hdist, int hclen,
                       std::span<const uint8_t> code_length_lengths);

// A whole dynamic block header for the given literal/length and distance
// code lengths, every length written as itself with a complete code of
// sixteen 4-bit codewords for the lengths 0 to 15.
void DynamicBlockHeader(BitWriter& bits, bool final, std::span<const uint8_t> literal_lengths,
                        std::span<const uint8_t> distance_lengths);

// Writes a match with the given codes: length symbol and extra bits, then
// distance symbol and extra bits.
void PutMatch(BitWriter& bits, const HuffmanCode& literals, const HuffmanCode& distances,
              int length, int distance);

// What a block holds between its header and its end of block, written with
// the block's literal/length and distance codes.
using BlockBody =
    std::function<void(BitWriter&, const HuffmanCode& literals, const HuffmanCode& distances)>;

// A final block with the fixed Huffman codes: its header, body, the end of
// block.
Bytes FixedBlock(const BlockBody& body);

// A stored block holding data (at most 65535 bytes), byte-aligned.
Bytes StoredBlock(std::span<const uint8_t> data, bool final);

// Raw DEFLATE data of raw from zlib: a final block unless flush is
// Z_FULL_FLUSH or Z_SYNC_FLUSH.
Bytes Deflate(std::span<const uint8_t> raw, int level, int strategy, int flush);

// The Adler-32 of data.
uint32_t Adler32(std::span<const uint8_t> data);

// The zlib header 78 9C.
inline const Bytes kZlibHeader = {0x78, 0x9C};

// A zlib stream of DEFLATE data whose inflated bytes are raw: the header,
// the data, the Adler-32 of raw.
Bytes ZlibAround(std::span<const uint8_t> deflate, std::span<const uint8_t> raw);

}  // namespace filter::test
