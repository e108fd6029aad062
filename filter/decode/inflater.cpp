#include "filter/decode/inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <new>

#include "filter/png/big_endian.h"

namespace filter {

Inflater::Inflater(IdatReader& input) : input_(input) {
  // Only a lack of memory can make the raw inflater's set-up fail.
  if (inflateInit2(&z_, -15) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() {
  inflateEnd(&z_);
}

// Takes exactly out.size() bytes of the compressed stream without inflating.
Status Inflater::Take(std::span<uint8_t> out) {
  while (!out.empty()) {
    Expected<std::span<const uint8_t>> available = input_.Available();
    if (!available) return available.error();
    const std::size_t n = std::min(out.size(), available->size());
    std::copy_n(available->data(), n, out.data());
    input_.Consume(n);
    out = out.subspan(n);
  }
  return {};
}

Status Inflater::ReadHeader() {
  uint8_t header[2];
  if (Status s = Take(header); !s) return s;
  const bool deflate = (header[0] & 0x0F) == 8;
  const bool window_ok = (header[0] >> 4) <= 7;
  if (!deflate || !window_ok || LoadBig16(header) % 31 != 0)
    return Error(ErrorKind::kZlibInvalidHeader);
  if (header[1] & 0x20) {
    uint8_t dictionary[4];
    if (Status s = Take(dictionary); !s) return s;
    // Only the empty dictionary, whose Adler-32 is 1, is known.
    if (LoadBig32(dictionary) != 1) return Error(ErrorKind::kZlibInvalidDictionary);
    offset_origin_ = 4;
  }
  return {};
}

// Runs the raw inflater until out is full, the DEFLATE data ends or an error
// turns up (kept in error_). Returns the number of bytes produced.
std::size_t Inflater::InflateInto(std::span<uint8_t> out) {
  z_.next_out = out.data();
  z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  const uInt wanted = z_.avail_out;
  while (z_.avail_out > 0) {
    if (z_.avail_in == 0) {
      Expected<std::span<const uint8_t>> available = input_.Available();
      if (!available) {
        error_ = available.error();
        break;
      }
      z_.next_in = const_cast<Bytef*>(available->data());
      z_.avail_in = static_cast<uInt>(available->size());
    }
    const uInt before = z_.avail_in;
    const int result = inflate(&z_, Z_NO_FLUSH);
    input_.Consume(before - z_.avail_in);
    if (result == Z_STREAM_END) {
      stage_ = Stage::kTrailer;
      break;
    }
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK && result != Z_BUF_ERROR) {
      error_ = Error(ErrorKind::kFlateCorruptInput,
                     {static_cast<int64_t>(z_.total_in + offset_origin_)});
      break;
    }
  }
  const std::size_t produced = wanted - z_.avail_out;
  adler_ = libdeflate_adler32(adler_, out.data(), produced);
  return produced;
}

Status Inflater::CheckTrailer() {
  uint8_t trailer[4];
  if (Status s = Take(trailer); !s) return s;
  if (LoadBig32(trailer) != adler_) return Error(ErrorKind::kZlibInvalidChecksum);
  return {};
}

Expected<std::size_t> Inflater::Read(std::span<uint8_t> out) {
  if (stage_ == Stage::kData && !error_) {
    const std::size_t produced = InflateInto(out);
    if (produced > 0) return produced;
  }
  if (error_) return *error_;
  if (stage_ == Stage::kTrailer) {
    if (Status s = CheckTrailer(); !s) {
      error_ = s.error();
      return *error_;
    }
    stage_ = Stage::kEnded;
  }
  return std::size_t{0};
}

}  // namespace filter
