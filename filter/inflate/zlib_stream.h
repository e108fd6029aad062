#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter/error.h"
#include "filter/inflate/inflater.h"

namespace filter {

// The zlib stream to bytes: the 2-byte header, the dictionary identifier it
// may announce, the DEFLATE data, the Adler-32 of the inflated bytes and the
// 4-byte trailer that must match it, all taken from the pieces the caller
// hands over as they come, cut anywhere.
//
// With no room for output a step goes no further than the header and the
// dictionary identifier, so the header is checked before the caller makes
// memory for what the stream holds.
class ZlibStream {
 public:
  enum class Result {
    kNeedsInput,  // the piece is used up; more bytes are needed
    kOutputFull,  // no room left for the next byte
    kEnded,       // the trailer matched: the stream is complete
    kFailed,      // refused; failure() says why
  };
  struct Step {
    std::size_t consumed;
    std::size_t produced;
    Result result;
  };

  // Takes from in and inflates into [out, out_end). consumed counts every
  // byte used, up to the failure or the end of the trailer, so the bytes
  // after the stream are never among them. Once it has failed or ended,
  // every step ends so again, taking nothing.
  Step Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end);

  // While a stored block is copied, the bytes the caller may read straight
  // into the output (Inflater::StoredBytesWanted).
  std::size_t StoredBytesWanted() const { return inflater_.StoredBytesWanted(); }

  // Why a step returned kFailed.
  const Error& failure() const { return failure_.error(); }

 private:
  enum class Stage : uint8_t { kHeader, kDictionaryId, kData, kTrailer, kEnded, kFailed };

  // Each stage's step: a result that ends the call, or none when the stage
  // has moved on and the next one runs. The stages take what they use from
  // the front of in; the data stage moves out past what it wrote.
  using Stop = std::optional<Result>;
  Stop TakeHeader(std::span<const uint8_t>& in);
  Stop TakeDictionaryId(std::span<const uint8_t>& in);
  Stop InflateData(std::span<const uint8_t>& in, uint8_t*& out, uint8_t* out_end);
  Stop TakeTrailer(std::span<const uint8_t>& in);
  // Takes the bytes of a field of n bytes from in, across pieces; true once
  // all of them are in field_.
  bool Gather(std::span<const uint8_t>& in, std::size_t n);
  Result Fail(Error error);

  Inflater inflater_;
  Stage stage_ = Stage::kHeader;
  uint8_t field_[4] = {};
  std::size_t gathered_ = 0;
  uint32_t adler_ = 1;
  // Where DEFLATE errors say they are: compressed bytes from the first byte
  // after the 2-byte header, so a dictionary identifier counts.
  uint64_t offset_ = 0;
  Status failure_;
};

}  // namespace filter
