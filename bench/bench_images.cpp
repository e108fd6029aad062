/*
 * Loads the benchmark's PNG files and takes them apart to several depths: raw bytes, header
 * fields, joined IDAT data, inflated rows and the decoded image. Files and decoded images stay in
 * function-local maps until the process ends, so callers may keep the references and pointers they
 * get. InflatedRows builds on IdatData and inflates with zlib, independently of DecodePng.
 */
#include "bench_images.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <variant>

#include "filter/decode/decode_png.h"
#include "filter/png/big_endian.h"
#include "support/memory_stream.h"
#include "support/png_chunks.h"
#include "support/pngsuite_files.h"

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

}  // namespace

const std::vector<uint8_t>& ImageFile(const std::string& name) {
  static std::map<std::string, std::vector<uint8_t>> files;
  const auto found = files.find(name);
  if (found != files.end()) return found->second;
  // Adding to a std::map leaves references to its other entries valid. An empty result is stored
  // too, so a missing file is not looked for again.
  return files.emplace(name, filter::test::ReadFile(ImageDir() + "/" + name + ".png"))
      .first->second;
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
  // A failure is stored as a null pointer, so the decode is not tried a second time.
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
  const filter::test::PngChunks chunks = filter::test::ParsePngChunks(png);
  return chunks.ok ? chunks.IdatStream() : std::vector<uint8_t>{};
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
    // total_out is both the count so far and the next write offset, so growing the vector, which
    // may move it, loses nothing.
    if (z.total_out == rows.size()) rows.resize(rows.size() * 2);
    z.next_out = rows.data() + z.total_out;
    // avail_out is a uInt, narrower than size_t on 64-bit platforms, so one call is offered at
    // most 1 GiB.
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(rows.size() - z.total_out, 1u << 30));
    result = inflate(&z, Z_NO_FLUSH);
  }
  // A truncated stream ends the loop with Z_BUF_ERROR once inflate can make no progress; its
  // partial rows are dropped.
  rows.resize(result == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return rows;
}

filter::ImageHeader ReadHeader(const std::vector<uint8_t>& png) {
  // The signature, IHDR's length and type, then its 13 bytes of data.
  filter::ImageHeader header;
  if (png.size() < 8 + 8 + 13) return header;
  // 8 signature bytes, 4 of length and 4 of type put the data at offset 16.
  const uint8_t* ihdr = &png[16];
  header.width = filter::LoadBig32(ihdr);
  header.height = filter::LoadBig32(ihdr + 4);
  header.bit_depth = ihdr[8];
  header.color_type = ihdr[9];
  header.interlaced = ihdr[12] != 0;
  return header;
}

filter::RowFilter RowFilterFor(const filter::EncodingPlan& plan) {
  return {filter::FilterDistanceOf(plan), filter::RowBytes(plan)};
}

}  // namespace bench
