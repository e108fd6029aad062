/*
 * Turns a PNG's image data into a DecodedImage. DecodeImageData checks the zlib header, makes an
 * image of the kind that header and key select, has RowDecoder fill it, and then lets the stream
 * check its end. Each row is unfiltered against the one before it, either straight into the image
 * or into a row buffer from which it is unpacked. An error from the stream or a bad filter type
 * ends the decoding.
 */
#include "filter/decode/pixel_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "filter/decode/adam7.h"
#include "filter/decode/idat_stream.h"
#include "filter/decode/scanline_unpack.h"
#include "filter/decode/unfilter.h"

namespace filter {
namespace {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeBytes>;

// Zero bytes from calloc: a large block comes as untouched zero pages.
ZeroedBytes AllocateZeroed(std::size_t n) {
  // calloc may return null for a request of zero bytes, which the check below would take for a
  // failed allocation, so at least one byte is asked for.
  auto* p = static_cast<uint8_t*>(std::calloc(std::max<std::size_t>(n, 1), 1));
  if (p == nullptr) throw std::bad_alloc();
  return ZeroedBytes(p);
}

DecodedImage MakeImage(const ImageHeader& header, const TransparencyKey& key,
                       const Palette& palette) {
  const int64_t w = header.width;
  const int64_t h = header.height;
  switch (ScanlineUnpacker::KindFor(header, key)) {
    case StoredKind::kGray8Image:
      return Gray8Image(w, h);
    case StoredKind::kGray16Image:
      return Gray16Image(w, h);
    case StoredKind::kRGBA8Image:
      return RGBA8Image(w, h);
    case StoredKind::kRGBA16Image:
      return RGBA16Image(w, h);
    case StoredKind::kStraightRGBA8Image:
      return StraightRGBA8Image(w, h);
    case StoredKind::kStraightRGBA16Image:
      return StraightRGBA16Image(w, h);
    case StoredKind::kIndexedImage:
      break;
  }
  return IndexedImage(w, h, palette);
}

// Decodes every row of the image, or of each pass, into the image's pixels.
class RowDecoder {
 public:
  RowDecoder(IdatStream& data, const ImageHeader& header, const TransparencyKey& key,
             DecodedImage& image)
      : data_(data),
        header_(header),
        unfilter_(UnfilterFor(header.FilterDistance())),
        unpack_(header, key, PaletteOf(image)),
        pixels_(std::visit([](auto& im) -> PixelRows& { return im.Pixels(); }, image)),
        pixel_bytes_(std::visit([](auto& im) { return im.kBytesPerPixel; }, image)),
        raw_rows_(!header.interlaced && ScanlineUnpacker::StoresRawRows(header, key)) {}

  Status DecodeAll() {
    if (raw_rows_) return DecodeIntoImageRows();
    return header_.interlaced ? DecodePasses() : DecodeRows();
  }

 private:
  static Palette* PaletteOf(DecodedImage& image) {
    auto* indexed = std::get_if<IndexedImage>(&image);
    return indexed ? &indexed->Palette() : nullptr;
  }

  // Takes a row and undoes its filter into dst.
  Status NextRow(std::size_t row_bytes, const uint8_t* prev, uint8_t* dst) {
    // The extra byte is the filter type in front of the row: 10 pixels of 1 bit make (10 + 7) / 8
    // = 2 bytes, so 3 are read. They stay valid only until the next ReadRow, so they are
    // unfiltered before returning.
    Expected<const uint8_t*> row = data_.ReadRow(row_bytes + 1);
    if (!row) return row.error();
    const uint8_t type = (*row)[0];
    if (type > kLastFilterType) return Error(ErrorKind::kBadFilterType);
    unfilter_(type, *row + 1, prev, dst, row_bytes);
    return {};
  }

  // The stored layout is the raw row: unfilter straight into the image, the
  // previous image row serving as the previous row.
  Status DecodeIntoImageRows() {
    const std::size_t row_bytes = header_.RowBytes(header_.width);
    ZeroedBytes zero = AllocateZeroed(row_bytes);
    const uint8_t* prev = zero.get();
    for (int64_t y = 0; y < header_.height; ++y) {
      uint8_t* dst = pixels_.Row(y);
      if (Status s = NextRow(row_bytes, prev, dst); !s) return s;
      prev = dst;
    }
    return {};
  }

  Status DecodeRows() {
    const std::size_t row_bytes = header_.RowBytes(header_.width);
    RowBuffers buffers(row_bytes);
    for (int64_t y = 0; y < header_.height; ++y) {
      uint8_t* row = buffers.Current(y);
      if (Status s = NextRow(row_bytes, buffers.Previous(y), row); !s) return s;
      // The unfiltered row stays in its buffer, because the next row's filter works on these raw
      // bytes and not on the unpacked pixels.
      unpack_.Unpack(row, static_cast<std::size_t>(header_.width), pixels_.Row(y), pixel_bytes_);
    }
    return {};
  }

  Status DecodePasses() {
    RowBuffers buffers(header_.RowBytes(header_.width));
    for (const Adam7Pass& pass : kAdam7Passes) {
      const int64_t width = pass.Width(header_.width);
      const int64_t height = pass.Height(header_.height);
      // An empty pass has no rows in the data, not even filter-type bytes, so nothing may be read
      // for it. In an image 1 pixel wide, the pass that starts at column 4 is empty.
      if (width == 0 || height == 0) continue;
      const std::size_t row_bytes = header_.RowBytes(width);
      for (int64_t r = 0; r < height; ++r) {
        uint8_t* row = buffers.Current(r);
        if (Status s = NextRow(row_bytes, buffers.Previous(r), row); !s) return s;
        // Row r of the pass lands on every dy-th image row, its pixels dx apart. With x0 = 4, dx =
        // 8 and 4 bytes per pixel, the first goes 16 bytes into the row and the others follow 32
        // bytes apart.
        uint8_t* dst = pixels_.Row(pass.y0 + r * pass.dy) + pass.x0 * pixel_bytes_;
        unpack_.Unpack(row, static_cast<std::size_t>(width), dst, pass.dx * pixel_bytes_);
      }
    }
    return {};
  }

  // Two row buffers used in turn, and the zero row that stands before the
  // first row of the image and of each pass. The zero row is never written,
  // so its pages are never touched however wide the image claims to be.
  class RowBuffers {
   public:
    explicit RowBuffers(std::size_t bytes)
        : zero_(AllocateZeroed(bytes)),
          rows_{std::make_unique_for_overwrite<uint8_t[]>(bytes),
                std::make_unique_for_overwrite<uint8_t[]>(bytes)} {}
    const uint8_t* Previous(int64_t r) const {
      // Row 3 is written to buffer 1 while row 2 is still in buffer 0. Since r restarts at 0 in
      // each pass, a pass never filters against the last row of the pass before.
      return r == 0 ? zero_.get() : rows_[(r - 1) & 1].get();
    }
    uint8_t* Current(int64_t r) { return rows_[r & 1].get(); }

   private:
    ZeroedBytes zero_;
    std::unique_ptr<uint8_t[]> rows_[2];
  };

  IdatStream& data_;
  const ImageHeader& header_;
  UnfilterRowFn unfilter_;
  ScanlineUnpacker unpack_;
  PixelRows& pixels_;
  std::size_t pixel_bytes_;
  bool raw_rows_;
};

}  // namespace

Expected<DecodedImage> DecodeImageData(ChunkReader& chunks, uint32_t first_length,
                                       const ImageHeader& header, const TransparencyKey& key,
                                       const Palette& palette) {
  IdatStream data(chunks, first_length, header.RowBytes(header.width) + 1);
  if (Status s = data.ReadZlibHeader(); !s) return s.error();
  // Made only once the zlib header has passed. The decoder holds references into this image, so
  // the image must stay in place until DecodeAll returns.
  DecodedImage image = MakeImage(header, key, palette);
  if (Status s = RowDecoder(data, header, key, image).DecodeAll(); !s) return s.error();
  if (Status s = data.Finish(); !s) return s.error();
  return image;
}

}  // namespace filter
