#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace filter::test {

using Bytes = std::vector<uint8_t>;

// Assembles PNG datastreams for tests from a list of chunks, filling in each
// length and CRC; the signature comes first unless the builder is told not to.
class PngBuilder {
 public:
  explicit PngBuilder(bool with_signature = true);

  // A chunk with its right length and CRC.
  PngBuilder& Add(std::string_view type, std::span<const uint8_t> data = {});
  // A chunk whose CRC field is wrong.
  PngBuilder& AddWithBadCrc(std::string_view type, std::span<const uint8_t> data = {});
  // Only a chunk header, declaring `length` bytes of data that do not follow.
  PngBuilder& AddHeader(std::string_view type, uint32_t length);
  // Bytes as they stand, such as a truncated chunk.
  PngBuilder& AddRaw(std::span<const uint8_t> bytes);

  PngBuilder& Ihdr(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
                   uint8_t interlace = 0);
  PngBuilder& Idat(std::span<const uint8_t> data) { return Add("IDAT", data); }
  PngBuilder& Iend() { return Add("IEND"); }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The 13 data bytes of an IHDR chunk.
Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
               uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0);

// A 32-bit number, most significant byte first.
Bytes Big32(uint32_t value);

// The parts one after another.
Bytes Concat(std::initializer_list<Bytes> parts);

// Rows of width bytes for an 8-bit greyscale image, each after its
// filter-type byte 0: the byte at x in row y is x * y, modulo 256.
Bytes RampRows(uint32_t width, uint32_t height);

// raw (filter-type bytes and scanlines) as a zlib stream.
Bytes Zlib(std::span<const uint8_t> raw, int level = 6);

// A whole datastream: IHDR, one IDAT holding zlib(raw), IEND.
Bytes SimplePng(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t color_type,
                std::span<const uint8_t> raw, uint8_t interlace = 0);

}  // namespace filter::test
