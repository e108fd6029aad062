#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace filter::test {

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
  uint32_t crc = 0;           // as stored
  uint32_t computed_crc = 0;  // over type and data
};

// The chunks of a datastream, read after its signature. `ok` is false when
// the signature is wrong or the bytes end inside a chunk or run past IEND.
struct PngChunks {
  bool ok = false;
  std::vector<PngChunk> chunks;

  std::vector<std::string> Types() const;
  // The data of every IDAT chunk, joined.
  std::vector<uint8_t> IdatStream() const;
};

PngChunks ParsePngChunks(std::span<const uint8_t> png);

// The inflated zlib stream, or an empty vector when zlib refuses it.
std::vector<uint8_t> Inflate(std::span<const uint8_t> zlib_stream, std::size_t expected_size);

}  // namespace filter::test
