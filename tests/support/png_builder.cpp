/*
 * Builds a PNG byte stream in one growing vector: builder calls append in the order they are made
 * and return the builder, so they can be chained. Add and AddWithBadCrc share AppendChunk, which
 * derives length and CRC, while AddHeader and AddRaw append without such checks, for malformed
 * streams. Chunk order is not checked either, so the caller must keep it. SimplePng takes the
 * whole path, from compressing the rows to copying the bytes out of a temporary builder.
 */
#include "support/png_builder.h"

#include <zlib.h>

#include <stdexcept>

#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"
#include "filter/png/crc32.h"

namespace filter::test {
namespace {

void AppendBig32(Bytes& out, uint32_t v) {
  const Bytes field = Big32(v);
  out.insert(out.end(), field.begin(), field.end());
}

void AppendChunk(Bytes& out, std::string_view type, std::span<const uint8_t> data,
                 uint32_t crc_error) {
  if (type.size() != 4) throw std::invalid_argument("a chunk type has four letters");
  AppendBig32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length field, so the start is marked after that field
  // is written.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = Crc32(0, std::span<const uint8_t>(out.data() + start, out.size() - start));
  // XOR with 0 keeps the right CRC; XOR with 1 flips its lowest bit, so the stored value is sure
  // to differ.
  AppendBig32(out, crc ^ crc_error);
}

}  // namespace

PngBuilder::PngBuilder(bool with_signature) {
  if (with_signature) bytes_.assign(std::begin(kPngSignature), std::end(kPngSignature));
}

PngBuilder& PngBuilder::Add(std::string_view type, std::span<const uint8_t> data) {
  AppendChunk(bytes_, type, data, 0);
  return *this;
}

PngBuilder& PngBuilder::AddWithBadCrc(std::string_view type, std::span<const uint8_t> data) {
  AppendChunk(bytes_, type, data, 1);
  return *this;
}

PngBuilder& PngBuilder::AddHeader(std::string_view type, uint32_t length) {
  AppendBig32(bytes_, length);
  bytes_.insert(bytes_.end(), type.begin(), type.end());
  return *this;
}

PngBuilder& PngBuilder::AddRaw(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

PngBuilder& PngBuilder::Ihdr(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
                             uint8_t interlace) {
  return Add("IHDR", IhdrData(width, height, bit_depth, color_type, interlace));
}

Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
               uint8_t interlace, uint8_t compression, uint8_t filter) {
  Bytes data;
  AppendBig32(data, width);
  AppendBig32(data, height);
  // The stream order differs from the parameter order: interlace goes last. Two 4-byte sizes and
  // these five make 13 bytes.
  data.insert(data.end(), {bit_depth, color_type, compression, filter, interlace});
  return data;
}

Bytes Big32(uint32_t value) {
  Bytes field(4);
  StoreBig32(field.data(), value);
  return field;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes RampRows(uint32_t width, uint32_t height) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    // The cast keeps the low eight bits: x = 20, y = 13 gives 260, stored as 4.
    for (uint32_t x = 0; x < width; ++x)
      raw.push_back(static_cast<uint8_t>(x * y));
  }
  return raw;
}

Bytes Zlib(std::span<const uint8_t> raw, int level) {
  // compressBound gives the worst-case size; compress2 then lowers size to the bytes it really
  // wrote, which the later resize cuts to.
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), raw.size(), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

Bytes SimplePng(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
                std::span<const uint8_t> raw, uint8_t interlace) {
  return PngBuilder()
      .Ihdr(width, height, bit_depth, color_type, interlace)
      .Idat(Zlib(raw))
      .Iend()
      .bytes();
}

}  // namespace filter::test
