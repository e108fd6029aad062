/*
 * Runs zlib's raw inflate one step at a time: the z_stream carries the state and window between
 * steps, while the caller's spans are lent anew for each.
 */
#include "filter/decode/inflater.h"

#include <algorithm>
#include <climits>
#include <new>

namespace filter {

Inflater::Inflater() {
  // Only a lack of memory can make the raw inflater's set-up fail.
  if (inflateInit2(&z_, -15) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() {
  inflateEnd(&z_);
}

Inflater::Step Inflater::InflateInto(std::span<const uint8_t> in, std::span<uint8_t> out) {
  // zlib counts in uInt, so a longer span is cut to UINT_MAX and the rest is left for a later
  // step.
  const auto in_size = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
  const auto out_size = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  z_.next_in = const_cast<Bytef*>(in.data());
  z_.avail_in = in_size;
  z_.next_out = out.data();
  z_.avail_out = out_size;
  const int result = inflate(&z_, Z_NO_FLUSH);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // Z_BUF_ERROR only says that no progress was possible, so it stays kMore.
  Step step{in_size - z_.avail_in, out_size - z_.avail_out, Outcome::kMore};
  if (result == Z_STREAM_END) {
    step.outcome = Outcome::kEnded;
  } else if (result != Z_OK && result != Z_BUF_ERROR) {
    step.outcome = Outcome::kCorrupt;
  }
  return step;
}

}  // namespace filter
