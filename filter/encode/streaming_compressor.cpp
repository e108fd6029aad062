#include "filter/encode/streaming_compressor.h"

#include <algorithm>
#include <new>

#include "filter/report/internal_fault.h"

namespace filter {
namespace {

// zlib's defaults, spelt out: level 6, a 32 KiB window and memory level 8
// give the header 78 9C.
constexpr int kDefaultLevel = 6;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// deflate counts its input in 32-bit units.
constexpr std::size_t kMaxInputPerCall = std::size_t{1} << 30;

}  // namespace

StreamingCompressor::StreamingCompressor(IdatWriter& idat)
    : idat_(idat), piece_(std::make_unique_for_overwrite<uint8_t[]>(IdatWriter::kCapacity)) {
  const int result = deflateInit2(&zlib_, kDefaultLevel, Z_DEFLATED, kWindowBits, kMemoryLevel,
                                  Z_DEFAULT_STRATEGY);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // Any other failure means fixed arguments that zlib rejects: a broken build.
  if (result != Z_OK) DieInternalFault("zlib refused the compressor settings");
}

StreamingCompressor::~StreamingCompressor() {
  deflateEnd(&zlib_);
}

void StreamingCompressor::Compress(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kMaxInputPerCall);
    // zlib's interface is not const-correct; it only reads its input.
    zlib_.next_in = const_cast<Bytef*>(bytes.data());
    zlib_.avail_in = static_cast<uInt>(size);
    Deflate(Z_NO_FLUSH);
    bytes = bytes.subspan(size);
  }
}

void StreamingCompressor::Finish() {
  zlib_.next_in = nullptr;
  zlib_.avail_in = 0;
  Deflate(Z_FINISH);
}

void StreamingCompressor::Deflate(int flush) {
  int result = Z_OK;
  do {
    zlib_.next_out = piece_.get();
    zlib_.avail_out = static_cast<uInt>(IdatWriter::kCapacity);
    result = deflate(&zlib_, flush);
    // Z_BUF_ERROR only says that no progress was possible in this call.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      DieInternalFault("zlib deflate stream error");
    const std::size_t produced = IdatWriter::kCapacity - zlib_.avail_out;
    if (produced > 0) idat_.Append(std::span(piece_.get(), produced));
  } while (zlib_.avail_in > 0 || zlib_.avail_out == 0 ||
           (flush == Z_FINISH && result != Z_STREAM_END));
}

}  // namespace filter
