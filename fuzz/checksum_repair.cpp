#include "fuzz/checksum_repair.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "filter/png/big_endian.h"

namespace fuzz {
namespace {

using filter::LoadBig32;
using filter::StoreBig32;

constexpr std::size_t kSignatureSize = 8;
// Repair gives up on DEFLATE data that inflates to more than this, to keep
// each run short.
constexpr std::size_t kMaxInflated = std::size_t{64} << 20;

struct Chunk {
  std::size_t offset;  // of the length field
  uint32_t length;
  bool is_idat;
};

// Every chunk that the input holds completely, in order.
std::vector<Chunk> CompleteChunks(std::span<const uint8_t> input) {
  std::vector<Chunk> chunks;
  std::size_t at = kSignatureSize;
  while (input.size() >= at && input.size() - at >= 12) {
    const uint32_t length = LoadBig32(&input[at]);
    if (input.size() - at - 12 < length) break;
    chunks.push_back({at, length, std::memcmp(&input[at + 4], "IDAT", 4) == 0});
    at += std::size_t{length} + 12;
  }
  return chunks;
}

// The input offsets of the bytes of the first run of consecutive IDAT
// chunks: the zlib stream as the decoder sees it.
std::vector<std::size_t> ZlibStreamOffsets(const std::vector<Chunk>& chunks) {
  std::vector<std::size_t> offsets;
  bool in_run = false;
  for (const Chunk& chunk : chunks) {
    if (!chunk.is_idat) {
      if (in_run) break;
      continue;
    }
    in_run = true;
    for (uint32_t i = 0; i < chunk.length; ++i)
      offsets.push_back(chunk.offset + 8 + i);
  }
  return offsets;
}

// Inflates the raw DEFLATE data in `stream`; on a complete stream gives the
// number of bytes it took and the Adler-32 of what it inflated to.
bool InflateRaw(const std::vector<uint8_t>& stream, std::size_t& used, uint32_t& adler) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::array<uint8_t, 65536> out;
  std::size_t inflated = 0;
  adler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK && inflated <= kMaxInflated) {
    z.next_out = out.data();
    z.avail_out = out.size();
    result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = out.size() - z.avail_out;
    adler = static_cast<uint32_t>(adler32(adler, out.data(), static_cast<uInt>(produced)));
    inflated += produced;
    if (result == Z_OK && produced == 0 && z.avail_in == 0) break;
  }
  used = stream.size() - z.avail_in;
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

void RepairAdler(std::vector<uint8_t>& bytes, const std::vector<Chunk>& chunks) {
  const std::vector<std::size_t> offsets = ZlibStreamOffsets(chunks);
  if (offsets.size() < 2) return;
  const bool has_dictionary = (bytes[offsets[1]] & 0x20) != 0;
  const std::size_t header = has_dictionary ? 6 : 2;
  if (offsets.size() <= header) return;
  std::vector<uint8_t> deflate_data;
  for (std::size_t i = header; i < offsets.size(); ++i)
    deflate_data.push_back(bytes[offsets[i]]);
  std::size_t used = 0;
  uint32_t adler = 0;
  if (!InflateRaw(deflate_data, used, adler)) return;
  const std::size_t at = header + used;
  if (offsets.size() - at < 4) return;
  std::array<uint8_t, 4> field;
  StoreBig32(field.data(), adler);
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offsets[at + i]] = field[i];
}

void RepairCrcs(std::vector<uint8_t>& bytes, const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    uint8_t* type = &bytes[chunk.offset + 4];
    const uint32_t crc = static_cast<uint32_t>(crc32(0, type, chunk.length + 4));
    StoreBig32(type + 4 + chunk.length, crc);
  }
}

}  // namespace

std::vector<uint8_t> WithChecksumsRepaired(std::span<const uint8_t> input) {
  std::vector<uint8_t> bytes(input.begin(), input.end());
  const std::vector<Chunk> chunks = CompleteChunks(bytes);
  RepairAdler(bytes, chunks);
  RepairCrcs(bytes, chunks);
  return bytes;
}

}  // namespace fuzz
