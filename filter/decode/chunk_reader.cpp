/*
 * Turns a byte source into chunk headers, data and CRC checks, sharing one running CRC and the
 * current chunk's type. ReadHeader resets both, the data methods extend the CRC, and CheckCrc
 * compares it with the stored field. The caller must take exactly the header's length of data
 * before CheckCrc, since nothing here counts it.
 */
#include "filter/decode/chunk_reader.h"

#include <algorithm>
#include <cstring>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"
#include "filter/png/crc32.h"

namespace filter {

Status ChunkReader::ReadExact(std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    Expected<std::size_t> n = source_.Read(buffer);
    if (!n) return n.error();
    if (*n == 0) return Error(ErrorKind::kUnexpectedEof);
    buffer = buffer.subspan(*n);
  }
  return {};
}

Status ChunkReader::ReadSignature() {
  uint8_t signature[8];
  if (Status s = ReadExact(signature); !s) return s;
  if (std::memcmp(signature, kPngSignature, 8) != 0) return Error(ErrorKind::kNotPng);
  signature_read_ = true;
  return {};
}

Expected<ChunkHeader> ChunkReader::ReadHeader() {
  if (!signature_read_) {
    if (Status s = ReadSignature(); !s) return s.error();
  }
  uint8_t bytes[8];
  if (Status s = ReadExact(bytes); !s) return s.error();
  // The CRC covers the type and the data but not the length, so it starts at the fifth header
  // byte.
  crc_ = Crc32(0, std::span<const uint8_t>(bytes + 4, 4));
  type_ = LoadBig32(bytes + 4);
  return ChunkHeader{LoadBig32(bytes), type_};
}

Status ChunkReader::ReadData(std::span<uint8_t> buffer) {
  if (Status s = ReadExact(buffer); !s) return s;
  AddToCrc(buffer);
  return {};
}

Expected<std::size_t> ChunkReader::ReadSomeData(std::span<uint8_t> buffer) {
  Expected<std::size_t> n = source_.Read(buffer);
  // A failed read leaves the CRC as it was.
  if (n) AddToCrc(buffer.first(*n));
  return n;
}

Status ChunkReader::SkipData(uint32_t length) {
  uint8_t piece[4096];
  while (length > 0) {
    // A length of 10000 goes as 4096, 4096 and 1808; zero reads nothing.
    const uint32_t n = std::min<uint32_t>(length, sizeof piece);
    if (Status s = ReadData(std::span<uint8_t>(piece, n)); !s) return s;
    length -= n;
  }
  return {};
}

Status ChunkReader::CheckCrc() {
  uint8_t field[4];
  if (Status s = ReadExact(field); !s) return s;
  if (LoadBig32(field) != crc_) return Error(ErrorKind::kInvalidChecksum, {.chunk_type = type_});
  return {};
}

void ChunkReader::AddToCrc(std::span<const uint8_t> data) {
  crc_ = Crc32(crc_, data);
}

}  // namespace filter
