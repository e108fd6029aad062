#include "filter/encode/deflate_compressor.h"

#include <libdeflate.h>

#include <new>

#include "filter/report/internal_fault.h"

namespace filter {

void FreeCompressor::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

Level6Compressor MakeLevel6Compressor() {
  constexpr int kDefaultLevel = 6;
  Level6Compressor compressor(libdeflate_alloc_compressor(kDefaultLevel));
  if (compressor == nullptr) throw std::bad_alloc();
  return compressor;
}

// The output is left uninitialised: only the pages the compressor writes
// become resident. Its end is not known before, so it takes small pages,
// which end where the stream does.
DeflateCompressor::DeflateCompressor(std::size_t max_input)
    : compressor_(MakeLevel6Compressor()),
      bound_(libdeflate_zlib_compress_bound(compressor_.get(), max_input)),
      output_(bound_, HugePages::kNo) {}

std::span<const uint8_t> DeflateCompressor::Compress(std::span<const uint8_t> input) {
  const std::size_t size = libdeflate_zlib_compress(compressor_.get(), input.data(), input.size(),
                                                    output_.data(), bound_);
  // The bound guarantees room, so a zero size would be a broken library.
  if (size == 0) DieInternalFault("libdeflate's bound too small");
  return {output_.data(), size};
}

}  // namespace filter
