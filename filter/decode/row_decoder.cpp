#include "filter/decode/row_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "filter/decode/adam7.h"
#include "filter/decode/idat_stream.h"
#include "filter/decode/pixel_storage.h"
#include "filter/decode/unfilter.h"
#include "filter/image/memory_size.h"

namespace filter {
namespace {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeBytes>;

// Zero bytes from calloc: a large block comes as untouched zero pages.
ZeroedBytes AllocateZeroed(std::size_t n) {
  auto* p = static_cast<uint8_t*>(std::calloc(std::max<std::size_t>(n, 1), 1));
  if (p == nullptr) throw std::bad_alloc();
  return ZeroedBytes(p);
}

// Room before the first row for the encoder, which filters the rows in the
// image's memory once it owns the image: a filtered row is a type byte
// longer than a stored row of the same width, so the filtered rows start a
// byte a row early to stay clear of the stored rows still to be read.
std::size_t FilteredRowsRoom(const ImageHeader& header) {
  return static_cast<std::size_t>(header.height);
}

// An indexed image's palette once its pixels are decoded: an index past the
// entries the chunks name takes in the slots up to it, as they stand.
Palette SettledPalette(const PaletteChunks& chunks, uint8_t largest_index) {
  Palette palette = chunks.colours;
  palette.length =
      std::max({chunks.plte_entries, chunks.trns_entries, largest_index + std::size_t{1}});
  return palette;
}

// The passes the rows come in: Adam7's seven, or one over every pixel.
std::span<const Adam7Pass> PassesOf(const ImageHeader& header) {
  static constexpr Adam7Pass kWholeImage[] = {{0, 0, 1, 1}};
  if (header.interlaced) return kAdam7Passes;
  return kWholeImage;
}

// The pixel memory of whichever kind the image is.
PixelRows& PixelsOf(DecodedImage& image) {
  return std::visit([](auto& im) -> PixelRows& { return im.Pixels(); }, image);
}

// Decodes every row of the image, or of each pass, into the image's pixels.
class RowDecoder {
 public:
  RowDecoder(IdatStream& data, const ImageHeader& header, const PixelStorage& storage,
             const TransparencyKey& key, DecodedImage& image)
      : data_(data),
        header_(header),
        key_(key),
        unfilter_(UnfilterFor(header.FilterDistance())),
        unpack_(storage.unpack),
        pixels_(PixelsOf(image)),
        stored_bytes_per_pixel_(
            std::visit([](auto& im) { return im.kStoredBytesPerPixel; }, image)) {}

  // The raw rows, unfiltered straight into their place, from the stream's
  // rows in the image's own memory.
  Status DecodeInPlace() {
    const std::size_t row_bytes = MemorySize(header_.RowBytes(header_.width));
    ZeroedBytes zero = AllocateZeroed(row_bytes);
    const uint8_t* prev = zero.get();
    for (int64_t y = 0; y < header_.height; ++y) {
      uint8_t* dst = pixels_.Row(y);
      if (Status s = NextRow(row_bytes, prev, dst); !s) return s;
      prev = dst;
    }
    return {};
  }

  // The rows of each pass in turn, unpacked into their pixels; the largest
  // palette index met is kept for LargestIndex; the stream's rows are in a
  // buffer of its own.
  Status DecodePasses(std::span<const Adam7Pass> passes) {
    const std::size_t longest_row = MemorySize(header_.RowBytes(header_.width));
    RowBuffers buffers(longest_row);
    uint8_t largest = 0;
    for (const Adam7Pass& pass : passes) {
      const int64_t width = pass.Width(header_.width);
      const int64_t height = pass.Height(header_.height);
      if (width == 0 || height == 0) continue;
      const std::size_t row_bytes = MemorySize(header_.RowBytes(width));
      for (int64_t r = 0; r < height; ++r) {
        uint8_t* row = buffers.Current(r);
        if (Status s = NextRow(row_bytes, buffers.Previous(r), row); !s) return s;
        uint8_t* dst = pixels_.Row(pass.y0 + r * pass.dy) + pass.x0 * stored_bytes_per_pixel_;
        largest = std::max(largest, unpack_(row, static_cast<std::size_t>(width), dst,
                                            pass.dx * stored_bytes_per_pixel_, key_));
      }
    }
    largest_index_ = largest;
    return {};
  }

  // The largest palette index of the pixels; 0 for the kinds without one.
  uint8_t LargestIndex() const { return largest_index_; }

 private:
  // Takes a row and undoes its filter into dst.
  Status NextRow(std::size_t row_bytes, const uint8_t* prev, uint8_t* dst) {
    Expected<const uint8_t*> row = data_.ReadRow(row_bytes + 1);
    if (!row) return row.error();
    const uint8_t type = (*row)[0];
    if (type > kLastFilterType) return Error(ErrorKind::kBadFilterType);
    unfilter_(type, *row + 1, prev, dst, row_bytes);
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
      return r == 0 ? zero_.get() : rows_[(r - 1) & 1].get();
    }
    uint8_t* Current(int64_t r) { return rows_[r & 1].get(); }

   private:
    ZeroedBytes zero_;
    std::unique_ptr<uint8_t[]> rows_[2];
  };

  IdatStream& data_;
  const ImageHeader& header_;
  const TransparencyKey& key_;
  UnfilterRowFn unfilter_;
  UnpackFn unpack_;
  PixelRows& pixels_;
  std::size_t stored_bytes_per_pixel_;
  uint8_t largest_index_ = 0;
};

}  // namespace

Expected<DecodedImage> DecodeImageData(ChunkReader& chunks, uint32_t first_length,
                                       const ImageHeader& header, const TransparencyKey& key,
                                       const PaletteChunks& palette) {
  IdatStream data(chunks, first_length);
  if (Status s = data.ReadZlibHeader(); !s) return s.error();
  const PixelStorage& storage = PixelStorageFor(header, key);
  const bool in_place = !header.interlaced && storage.raw_rows;
  const std::size_t row_bytes = MemorySize(header.RowBytes(header.width));
  const auto height = static_cast<std::size_t>(header.height);
  const std::size_t spare = in_place ? IdatStream::InPlaceSpare(row_bytes, height) : 0;
  DecodedImage image = storage.make(header, {FilteredRowsRoom(header), spare});
  if (in_place) {
    PixelRows& pixels = PixelsOf(image);
    data.SetRowsInPlace(pixels.Memory().subspan(pixels.FirstRow()), row_bytes, height);
  } else {
    data.SetRowBuffer(row_bytes + 1);
  }
  RowDecoder rows(data, header, storage, key, image);
  if (Status s = in_place ? rows.DecodeInPlace() : rows.DecodePasses(PassesOf(header)); !s) {
    return s.error();
  }
  if (auto* indexed = std::get_if<IndexedImage>(&image)) {
    indexed->Palette() = SettledPalette(palette, rows.LargestIndex());
  }
  if (Status s = data.Finish(); !s) return s.error();
  return image;
}

}  // namespace filter
