#include "filter/inflate/zlib_stream.h"

#include <libdeflate.h>

#include "filter/png/big_endian.h"

namespace filter {
namespace {

// The header: CMF, whose low 4 bits are the method and high 4 bits the
// window size, then FLG; read as a big-endian number the two are a
// multiple of 31.
constexpr uint8_t kDeflateMethod = 8;
constexpr uint8_t kLargestWindowField = 7;  // a window of 2^(7 + 8) bytes
constexpr uint8_t kPresetDictionaryFlag = 0x20;
constexpr uint16_t kHeaderCheckDivisor = 31;
// The Adler-32 of the empty dictionary.
constexpr uint32_t kEmptyDictionaryAdler = 1;

}  // namespace

Expected<bool> ZlibStream::CheckHeader(std::span<const uint8_t, kHeaderSize> header) {
  const bool deflate = (header[0] & 0x0F) == kDeflateMethod;
  const bool window_ok = (header[0] >> 4) <= kLargestWindowField;
  if (!deflate || !window_ok || LoadBig16(header.data()) % kHeaderCheckDivisor != 0) {
    return Error(ErrorKind::kZlibInvalidHeader);
  }
  return (header[1] & kPresetDictionaryFlag) != 0;
}

Status ZlibStream::CheckDictionaryId(std::span<const uint8_t, kDictionaryIdSize> id) {
  if (LoadBig32(id.data()) != kEmptyDictionaryAdler)
    return Error(ErrorKind::kZlibInvalidDictionary);
  offset_ = kDictionaryIdSize;
  return {};
}

Inflater::Step ZlibStream::Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end) {
  const Inflater::Step step = inflater_.Inflate(in, out, out_end);
  offset_ += step.consumed;
  adler_ = libdeflate_adler32(adler_, out, step.produced);
  return step;
}

Error ZlibStream::Corrupt() const {
  return Error(ErrorKind::kFlateCorruptInput, {static_cast<int64_t>(offset_)});
}

Status ZlibStream::CheckTrailer(std::span<const uint8_t, kTrailerSize> trailer) const {
  if (LoadBig32(trailer.data()) != adler_) return Error(ErrorKind::kZlibInvalidChecksum);
  return {};
}

}  // namespace filter
