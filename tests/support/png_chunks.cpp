/*
 * Takes a PNG stream apart into chunks, so that a test can look at their types, CRCs and inflated
 * image data. When parsing stops early, the chunks already read stay in the result with ok false.
 * A CRC mismatch does not affect ok: both values are kept for the caller to compare.
 */
#include "support/png_chunks.h"

#include <zlib.h>

#include <algorithm>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"
#include "filter/png/crc32.h"

namespace filter::test {

std::vector<std::string> PngChunks::Types() const {
  std::vector<std::string> types;
  for (const PngChunk& chunk : chunks)
    types.push_back(chunk.type);
  return types;
}

std::vector<uint8_t> PngChunks::IdatStream() const {
  std::vector<uint8_t> stream;
  for (const PngChunk& chunk : chunks) {
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  }
  return stream;
}

PngChunks ParsePngChunks(std::span<const uint8_t> png) {
  PngChunks result;
  if (png.size() < 8 || !std::equal(png.begin(), png.begin() + 8, kPngSignature)) return result;
  std::size_t at = 8;
  // Twelve bytes are the length, type and CRC fields of an empty chunk. The position never passes
  // the end, so the subtraction cannot wrap.
  while (png.size() - at >= 12) {
    const uint32_t length = LoadBig32(&png[at]);
    if (png.size() - at - 12 < length) return result;
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    chunk.data.assign(&png[at + 8], &png[at + 8] + length);
    chunk.crc = LoadBig32(&png[at + 8 + length]);
    chunk.computed_crc = Crc32(0, png.subspan(at + 4, 4 + length));
    at += 12 + length;
    result.chunks.push_back(std::move(chunk));
    if (result.chunks.back().type == "IEND") {
      result.ok = at == png.size();
      return result;
    }
  }
  return result;
}

std::vector<uint8_t> Inflate(std::span<const uint8_t> zlib_stream, std::size_t expected_size) {
  // The spare byte lets a stream one byte too long come back with its real size instead of
  // failing.
  std::vector<uint8_t> out(expected_size + 1);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, zlib_stream.data(), zlib_stream.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

}  // namespace filter::test
