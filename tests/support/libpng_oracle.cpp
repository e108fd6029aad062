/*
 * Reads a PNG from memory with libpng and returns its header, samples or error message. The public
 * functions all go through ReadWithLibpng, which creates and destroys the libpng structs, holds
 * the setjmp and runs a callable for the image data. Read sets up the conversion, takes the whole
 * image and widens it to 16-bit samples, while LibpngForEachRow passes rows on unconverted. A
 * libpng error jumps back to the setjmp and leaves ok false.
 */
#include "support/libpng_oracle.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace filter::test {
namespace {

struct ReadState {
  std::span<const uint8_t> data;
  std::size_t offset = 0;
  std::string error;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  // Subtracting keeps the comparison free of overflow, as offset never passes the size. png_error
  // does not return, so the copy stays in range.
  if (state->data.size() - state->offset < n) png_error(png, "read past end of data");
  std::memcpy(out, state->data.data() + state->offset, n);
  state->offset += n;
}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  // Copied before the jump, because the text may live in a stack frame that the jump discards.
  // libpng requires an error handler not to return.
  state->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

enum class Mode { kRaw, kRGBA16 };

// Everything that must survive a longjmp lives outside the setjmp frame.
struct Decoding {
  ReadState state;
  LibpngImage image;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;
  bool wide = false;  // 16-bit samples in rows
};

void Configure(png_structp png, png_infop info, Mode mode) {
  if (mode == Mode::kRaw) {
    // Gives each 1-, 2- or 4-bit sample a byte of its own, without scaling it.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  } else {
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha where the image has none after the expansion; alpha from the file or from
    // tRNS is kept.
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Must follow the transformations: from here on info describes the converted rows, which Read
  // relies on for row size, channels and depth.
  png_read_update_info(png, info);
}

// Everything up to the image data, with CRC errors fatal and no size limit.
// Runs under the caller's setjmp.
void ReadHeader(png_structp png, png_infop info, Decoding& d) {
  png_set_read_fn(png, &d.state, ReadBytes);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  // Taken before any transformation, so these fields describe the file even when the samples
  // become RGBA16.
  d.image.width = png_get_image_width(png, info);
  d.image.height = png_get_image_height(png, info);
  d.image.bit_depth = png_get_bit_depth(png, info);
  d.image.color_type = png_get_color_type(png, info);
  d.image.interlace = png_get_interlace_type(png, info);
}

// Reads data with libpng: the header into d.image, then the image data by
// read_data(png, info), then the chunks after it. A libpng error ends the
// reading with its message in d.image.error; otherwise d.image.ok is set.
template <class ReadData>
void ReadWithLibpng(Decoding& d, std::span<const uint8_t> data, const ReadData& read_data) {
  d.state.data = data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.state, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  // Errors from here on land in this branch. A longjmp runs no destructors, so code called below
  // should keep its owning objects in d, not in locals. png and info are not changed after the
  // setjmp, so their values still hold here.
  if (setjmp(png_jmpbuf(png))) {
    d.image.error = d.state.error;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  ReadHeader(png, info, d);
  read_data(png, info);
  // Reads on to IEND, so a fault after the image data also fails the reading.
  png_read_end(png, nullptr);
  d.image.ok = true;
  png_destroy_read_struct(&png, &info, nullptr);
}

void Read(Decoding& d, std::span<const uint8_t> data, Mode mode) {
  ReadWithLibpng(d, data, [&](png_structp png, png_infop info) {
    Configure(png, info, mode);
    const std::size_t rowbytes = png_get_rowbytes(png, info);
    d.image.channels = png_get_channels(png, info);
    d.rows.resize(rowbytes * d.image.height);
    d.row_pointers.resize(d.image.height);
    for (uint32_t y = 0; y < d.image.height; ++y)
      d.row_pointers[y] = d.rows.data() + y * rowbytes;
    png_read_image(png, d.row_pointers.data());
    d.wide = png_get_bit_depth(png, info) == 16;
  });
  // After an error samples stays empty, even if rows had been decoded.
  if (!d.image.ok) return;
  const std::size_t count = std::size_t{d.image.width} * d.image.height * d.image.channels;
  d.image.samples.resize(count);
  for (uint32_t y = 0; y < d.image.height; ++y) {
    const uint8_t* row = d.row_pointers[y];
    const std::size_t per_row = std::size_t{d.image.width} * d.image.channels;
    for (std::size_t i = 0; i < per_row; ++i) {
      // PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234.
      d.image.samples[y * per_row + i] =
          d.wide ? static_cast<uint16_t>((row[2 * i] << 8) | row[2 * i + 1]) : row[i];
    }
  }
}

}  // namespace

LibpngImage LibpngForEachRow(std::span<const uint8_t> data,
                             const std::function<void(uint32_t y, std::span<const uint8_t>)>& row) {
  Decoding d;
  ReadWithLibpng(d, data, [&](png_structp png, png_infop info) {
    d.image.channels = png_get_channels(png, info);
    d.rows.resize(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < d.image.height; ++y) {
      png_read_row(png, d.rows.data(), nullptr);
      // The buffer is reused, so the span holds its row only during the call. Rows are handed over
      // before the rest is read; the caller must still check ok afterwards.
      row(y, d.rows);
    }
  });
  // A member of a local is not moved implicitly; without std::move the image would be copied.
  return std::move(d.image);
}

LibpngImage LibpngReadRaw(std::span<const uint8_t> png) {
  Decoding d;
  Read(d, png, Mode::kRaw);
  return std::move(d.image);
}

LibpngImage LibpngReadRGBA16(std::span<const uint8_t> png) {
  Decoding d;
  Read(d, png, Mode::kRGBA16);
  return std::move(d.image);
}

}  // namespace filter::test
