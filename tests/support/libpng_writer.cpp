/*
 * Has libpng write a picture, given as 16-bit samples, into a vector. Rows lays the samples out as
 * bytes, LibpngWrite points libpng at each row and sets the header, palette and transparency, and
 * Append collects the output as it arrives. Errors abort the process, so no error path returns to
 * the caller.
 */
#include "support/libpng_writer.h"

#include <png.h>

#include <cstdlib>

namespace filter::test {
namespace {

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void Flush(png_structp) {}

// A picture the test itself got wrong: stop loudly.
void OnError(png_structp, png_const_charp) {
  std::abort();
}

int Channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGBA:
      return 4;
    // Grey and palette pictures have one sample per pixel.
    default:
      return 1;
  }
}

// One byte a sample (packed by libpng below 8 bits), or two big-endian.
std::vector<uint8_t> Rows(const LibpngPicture& p) {
  std::vector<uint8_t> bytes;
  for (const uint16_t s : p.samples) {
    if (p.bit_depth == 16) bytes.push_back(static_cast<uint8_t>(s >> 8));
    bytes.push_back(static_cast<uint8_t>(s));
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> LibpngWrite(const LibpngPicture& p) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> rows = Rows(p);
  // Height must not be zero. A 3 by 2 RGB picture at 16 bits has 36 bytes, so its stride is 18.
  const std::size_t stride = rows.size() / p.height;
  // With fewer samples than this, libpng would read beyond the end of the rows.
  if (p.samples.size() != std::size_t{p.width} * p.height * Channels(p.color_type)) std::abort();
  std::vector<png_bytep> row_pointers;
  for (uint32_t y = 0; y < p.height; ++y)
    row_pointers.push_back(rows.data() + y * stride);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const auto& e : p.palette)
    palette.push_back({e[0], e[1], e[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!p.palette_alpha.empty()) {
    png_set_tRNS(png, info, p.palette_alpha.data(), static_cast<int>(p.palette_alpha.size()),
                 nullptr);
  }
  png_write_info(png, info);
  // Rows holds one byte per sample, which libpng must pack to the file's depth: the 2-bit samples
  // 1, 2, 3, 0 become 0x6C.
  if (p.bit_depth < 8) png_set_packing(png);
  if (p.interlaced) png_set_interlace_handling(png);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace filter::test
