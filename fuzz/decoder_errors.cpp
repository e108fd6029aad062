#include "fuzz/decoder_errors.h"

#include <cstddef>

#include "filter/report/error_texts.h"

namespace fuzz {
namespace {

using filter::ErrorKind;

// What the decoder's checks allow for the detail of a kind: only a skipped
// chunk longer than 2147483647 bytes, as an unsigned 32-bit number, has a bad
// length.
bool Plausible(const filter::Error& error) {
  if (error.Kind() != ErrorKind::kBadChunkLength) return true;
  return error.Detail().first > 2147483647 && error.Detail().first <= 4294967295;
}

bool RaisedByTheDecoder(ErrorKind kind) {
  return filter::ErrorTextTable()[static_cast<std::size_t>(kind)].origin ==
         filter::ErrorOrigin::kDecoder;
}

// Whether error is its kind and detail as the end-of-data check reports
// them, behind one prefix.
bool IsAtEndOfData(const filter::Error& error) {
  return error == filter::Error(error.Kind(), error.Detail()).AsEndOfData();
}

}  // namespace

bool IsDecoderError(const filter::Error& error) {
  if (!RaisedByTheDecoder(error.Kind()) || !Plausible(error)) return false;
  return error == filter::Error(error.Kind(), error.Detail()) || IsAtEndOfData(error);
}

}  // namespace fuzz
