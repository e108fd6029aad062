#include "bench_images.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <variant>

#include "filter/decode/decode_png.h"
#include "support/memory_stream.h"

namespace bench {

namespace {

// The same rule as bench/image_set.sh, for programs started by hand.
std::string ImageDir() {
  if (const char* dir = std::getenv("BENCH_IMAGES")) return dir;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"))
    return std::string(cache) + "/negate-bench";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.cache/negate-bench";
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& ImageFile(const std::string& name) {
  static std::map<std::string, std::vector<uint8_t>> files;
  const auto found = files.find(name);
  if (found != files.end()) return found->second;
  return files.emplace(name, ReadFile(ImageDir() + "/" + name + ".png")).first->second;
}

filter::Expected<filter::DecodedImage> Decode(const std::vector<uint8_t>& png) {
  filter::test::MemorySource source(png);
  return filter::DecodePng(source);
}

const filter::DecodedImage* DecodedFile(const std::string& name) {
  static std::map<std::string, std::unique_ptr<filter::DecodedImage>> images;
  const auto found = images.find(name);
  if (found != images.end()) return found->second.get();
  const std::vector<uint8_t>& bytes = ImageFile(name);
  std::unique_ptr<filter::DecodedImage> image;
  if (!bytes.empty()) {
    filter::Expected<filter::DecodedImage> decoded = Decode(bytes);
    if (decoded) image = std::make_unique<filter::DecodedImage>(std::move(decoded).value());
  }
  return images.emplace(name, std::move(image)).first->second.get();
}

std::size_t StoredPixelBytes(const filter::DecodedImage& image) {
  return std::visit(
      [](const auto& decoded) {
        const filter::PixelRows& pixels = decoded.Pixels();
        return pixels.stride() * static_cast<std::size_t>(pixels.height());
      },
      image);
}

std::vector<uint8_t> IdatData(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> zlib_stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = BigEndian32(&png[at]);
    if (length > png.size() - at - 12) return {};
    if (BigEndian32(&png[at + 4]) == 0x49444154) {  // "IDAT"
      zlib_stream.insert(zlib_stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  return zlib_stream;
}

std::vector<uint8_t> InflatedRows(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> zlib_stream = IdatData(png);
  z_stream z{};
  if (zlib_stream.empty() || inflateInit(&z) != Z_OK) return {};
  std::vector<uint8_t> rows(zlib_stream.size() * 8);
  z.next_in = zlib_stream.data();
  z.avail_in = static_cast<uInt>(zlib_stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (z.total_out == rows.size()) rows.resize(rows.size() * 2);
    z.next_out = rows.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(rows.size() - z.total_out, 1u << 30));
    result = inflate(&z, Z_NO_FLUSH);
  }
  rows.resize(result == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return rows;
}

std::size_t Header::Channels() const {
  return color_type == 2 ? 3 : color_type == 4 ? 2 : color_type == 6 ? 4 : 1;
}

std::size_t Header::FilterDistance() const {
  return std::max<std::size_t>(1, Channels() * depth / 8);
}

std::size_t Header::RowBytes() const {
  return (std::size_t{width} * Channels() * depth + 7) / 8;
}

Header ReadHeader(const std::vector<uint8_t>& png) {
  if (png.size() < 29) return {0, 0, 0, 0};
  return {BigEndian32(&png[16]), BigEndian32(&png[20]), png[24], png[25]};
}

}  // namespace bench
