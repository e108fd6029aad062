#include "filter/encode/deflate_compressor.h"

#include <libdeflate.h>

#include <cstdlib>
#include <new>

namespace filter {
namespace {

// zlib's default level; libdeflate marks it with the header 78 9C.
constexpr int kDefaultLevel = 6;

}  // namespace

DeflateCompressor::DeflateCompressor() : compressor_(libdeflate_alloc_compressor(kDefaultLevel)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

DeflateCompressor::~DeflateCompressor() {
  libdeflate_free_compressor(compressor_);
}

std::span<const uint8_t> DeflateCompressor::Compress(std::span<const uint8_t> input) {
  // Left uninitialised: only the pages the compressor writes become resident.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, input.size());
  output_.emplace(bound);
  const std::size_t size =
      libdeflate_zlib_compress(compressor_, input.data(), input.size(), output_->data(), bound);
  // The bound guarantees room, so a zero size would be a broken library.
  if (size == 0) std::abort();
  return {output_->data(), size};
}

}  // namespace filter
