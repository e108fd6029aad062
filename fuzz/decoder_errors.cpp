#include "fuzz/decoder_errors.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "filter/report/error_texts.h"

namespace fuzz {
namespace {

using filter::ErrorKind;

// The longest chunk PNG allows: 2^31 - 1 bytes.
constexpr int64_t kLongestChunk = (int64_t{1} << 31) - 1;

// What the decoder's checks allow for the detail of a kind: only a skipped
// chunk longer than PNG allows, its length read as an unsigned 32-bit
// number, has a bad length.
bool Plausible(const filter::Error& error) {
  if (error.Kind() != ErrorKind::kBadChunkLength) return true;
  return error.Detail().first > kLongestChunk &&
         error.Detail().first <= std::numeric_limits<uint32_t>::max();
}

bool RaisedByTheDecoder(ErrorKind kind) {
  return filter::ErrorTextTable()[static_cast<std::size_t>(kind)].origin ==
         filter::ErrorOrigin::kDecoder;
}

// The kinds that the end-of-data check can meet once the last row is read:
// those of the DEFLATE data and the zlib trailer, and those of reading on
// into the next chunk (a CRC, a chunk other than IDAT, the end of input).
bool MetAtEndOfData(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kFlateCorruptInput:
    case ErrorKind::kZlibInvalidChecksum:
    case ErrorKind::kInvalidChecksum:
    case ErrorKind::kNotEnoughPixelData:
    case ErrorKind::kUnexpectedEof:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDecoderError(const filter::Error& error) {
  if (!RaisedByTheDecoder(error.Kind()) || !Plausible(error)) return false;
  const std::string own = filter::ErrorText(error.Kind(), error.Detail());
  if (error.Text() == own) return true;
  return MetAtEndOfData(error.Kind()) && error.Text() == std::string(filter::kFormatPrefix) + own;
}

}  // namespace fuzz
