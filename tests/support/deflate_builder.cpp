/*
 * Writes raw DEFLATE bits for tests, malformed ones included, and wraps them as blocks or zlib
 * streams. HuffmanCode turns code lengths into codewords and puts them through BitWriter, and the
 * block functions build on both. For a dynamic block the caller writes the header, the symbols
 * with codes made from the same lengths, then symbol 256; FixedBlock adds its own header and end.
 * Deflate leaves the choice of blocks to zlib.
 */
#include "support/deflate_builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace filter::test {

BitWriter& BitWriter::Bits(uint32_t value, int count) {
  // A zero byte is appended whenever the count stands on a byte boundary, so back() is the byte
  // being filled. From empty, Bits(1, 1).Bits(2, 2) sets bits 0 and 2, giving 0x05.
  for (int i = 0; i < count; ++i, ++bit_count_) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bit_count_ % 8));
  }
  return *this;
}

BitWriter& BitWriter::Code(uint32_t codeword, int length) {
  for (int i = length - 1; i >= 0; --i)
    Bits(codeword >> i, 1);
  return *this;
}

BitWriter& BitWriter::AlignToByte() {
  // Bytes start as zero, so moving the count is enough: the next bit opens a new byte. On a
  // boundary nothing changes.
  bit_count_ = bytes_.size() * 8;
  return *this;
}

HuffmanCode::HuffmanCode(std::vector<uint8_t> lengths)
    : lengths_(std::move(lengths)), codewords_(lengths_.size()) {
  uint32_t count[16] = {};
  for (uint8_t length : lengths_)
    if (length > 0) ++count[length];
  uint32_t next[16] = {};
  uint32_t code = 0;
  // Finds the first codeword of each length. Lengths {2, 1, 3, 3} give 0, 2 and 6 for lengths 1 to
  // 3, so the symbols get 10, 0, 110 and 111. Lengths must not exceed 15.
  for (int length = 1; length < 16; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  for (std::size_t symbol = 0; symbol < lengths_.size(); ++symbol)
    if (lengths_[symbol] > 0) codewords_[symbol] = next[lengths_[symbol]]++;
}

void HuffmanCode::Put(BitWriter& bits, int symbol) const {
  const auto s = static_cast<std::size_t>(symbol);
  // A negative symbol has become a huge index by now, so the range check catches it too.
  if (s >= lengths_.size() || lengths_[s] == 0) throw std::logic_error("symbol has no codeword");
  bits.Code(codewords_[s], lengths_[s]);
}

HuffmanCode HuffmanCode::FixedLiteralLengths() {
  // Symbols 286 and 287 encode no length but count towards the code: with them the nine-bit
  // codewords start at (48 + 152) * 2 = 400, without them at 396.
  std::vector<uint8_t> lengths(288, 8);
  std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
  std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
  return HuffmanCode(std::move(lengths));
}

HuffmanCode HuffmanCode::FixedDistances() {
  return HuffmanCode(std::vector<uint8_t>(32, 5));
}

namespace {

// The order in which a dynamic block header gives the code-length code.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// The first length or distance of each symbol, and its extra bits.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A length or distance as its symbol and extra bits.
struct CodedValue {
  int symbol;
  uint32_t extra;
  int extra_bits;
};

// Takes lengths 3 to 258 and finds the largest base not above length. 20 falls on base 19: symbol
// 269, extra value 1 in 2 bits. 258 has symbol 285 to itself, with no extra bits.
CodedValue LengthSymbol(int length) {
  int i = 28;
  while (kLengthBase[i] > length)
    --i;
  return {257 + i, static_cast<uint32_t>(length - kLengthBase[i]), kLengthExtra[i]};
}

// Takes distances from 1 to 32768: 100 falls on base 97, giving symbol 13 and extra value 3 in 5
// bits.
CodedValue DistanceSymbol(int distance) {
  int i = 29;
  while (kDistanceBase[i] > distance)
    --i;
  return {i, static_cast<uint32_t>(distance - kDistanceBase[i]), kDistanceExtra[i]};
}

}  // namespace

void DynamicBlockStart(BitWriter& bits, bool final, int hlit, int hdist, int hclen,
                       std::span<const uint8_t> code_length_lengths) {
  bits.Bits(final ? 1 : 0, 1).Bits(2, 2);
  // The counts are not checked, so a test can declare 288 literal codes, stored as 31, though
  // DEFLATE allows 286.
  bits.Bits(static_cast<uint32_t>(hlit - 257), 5)
      .Bits(static_cast<uint32_t>(hdist - 1), 5)
      .Bits(static_cast<uint32_t>(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i)
    bits.Bits(code_length_lengths[static_cast<std::size_t>(kCodeLengthOrder[i])], 3);
}

void DynamicBlockHeader(BitWriter& bits, bool final, std::span<const uint8_t> literal_lengths,
                        std::span<const uint8_t> distance_lengths) {
  // Sixteen 4-bit lengths fill the code space exactly, so symbol n gets codeword n. The repeat
  // symbols 16 to 18 get none, and a length above 15 makes Put throw.
  std::vector<uint8_t> code_length_lengths(19, 4);
  code_length_lengths[16] = code_length_lengths[17] = code_length_lengths[18] = 0;
  DynamicBlockStart(bits, final, static_cast<int>(literal_lengths.size()),
                    static_cast<int>(distance_lengths.size()), 19, code_length_lengths);
  const HuffmanCode code_lengths(code_length_lengths);
  for (uint8_t length : literal_lengths)
    code_lengths.Put(bits, length);
  for (uint8_t length : distance_lengths)
    code_lengths.Put(bits, length);
}

void PutMatch(BitWriter& bits, const HuffmanCode& literals, const HuffmanCode& distances,
              int length, int distance) {
  const CodedValue l = LengthSymbol(length);
  literals.Put(bits, l.symbol);
  bits.Bits(l.extra, l.extra_bits);
  const CodedValue d = DistanceSymbol(distance);
  distances.Put(bits, d.symbol);
  bits.Bits(d.extra, d.extra_bits);
}

Bytes FixedBlock(const BlockBody& body) {
  const HuffmanCode literals = HuffmanCode::FixedLiteralLengths();
  BitWriter bits;
  bits.Bits(1, 1).Bits(1, 2);
  // An empty body yields the bytes 03 00: three header bits, the seven zero bits of symbol 256,
  // then padding.
  body(bits, literals, HuffmanCode::FixedDistances());
  literals.Put(bits, 256);
  return bits.bytes();
}

Bytes StoredBlock(std::span<const uint8_t> data, bool final) {
  const auto n = static_cast<uint16_t>(data.size());
  const auto inverse = static_cast<uint16_t>(~n);
  Bytes block(5 + data.size());
  // The zero bits above BFINAL are block type 0 and the padding. Five data bytes give the length
  // fields 05 00 FA FF.
  block[0] = final ? 1 : 0;
  block[1] = static_cast<uint8_t>(n);
  block[2] = static_cast<uint8_t>(n >> 8);
  block[3] = static_cast<uint8_t>(inverse);
  block[4] = static_cast<uint8_t>(inverse >> 8);
  std::copy(data.begin(), data.end(), block.begin() + 5);
  return block;
}

Bytes Deflate(std::span<const uint8_t> raw, int level, int strategy, int flush) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The bound is for a single Z_FINISH call; a sync or full flush also appends an empty stored
  // block, hence room beyond it.
  Bytes out(deflateBound(&z, raw.size()) + 16);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Adler32(std::span<const uint8_t> data) {
  return static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

// raw serves for the checksum alone and is not compared with what deflate holds, so a test can
// pair mismatched data.
Bytes ZlibAround(std::span<const uint8_t> deflate, std::span<const uint8_t> raw) {
  Bytes stream = kZlibHeader;
  stream.insert(stream.end(), deflate.begin(), deflate.end());
  const Bytes adler = Big32(Adler32(raw));
  stream.insert(stream.end(), adler.begin(), adler.end());
  return stream;
}

}  // namespace filter::test
