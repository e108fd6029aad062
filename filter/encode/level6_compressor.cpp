/*
 * Ties the release of a libdeflate compressor to the unique_ptr that owns it.
 */
#include "filter/encode/level6_compressor.h"

#include <libdeflate.h>

#include <new>

namespace filter {

void FreeCompressor::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

Level6Compressor MakeLevel6Compressor() {
  constexpr int kDefaultLevel = 6;
  Level6Compressor compressor(libdeflate_alloc_compressor(kDefaultLevel));
  // libdeflate reports a failed allocation by returning null, so callers never receive an empty
  // pointer.
  if (compressor == nullptr) throw std::bad_alloc();
  return compressor;
}

}  // namespace filter
