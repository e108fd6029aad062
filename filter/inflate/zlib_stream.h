#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/error.h"
#include "filter/inflate/inflater.h"

namespace filter {

// The zlib stream around the DEFLATE data: the 2-byte header, the
// dictionary identifier it may announce, the Adler-32 of the inflated bytes
// and the 4-byte trailer that must match it. The caller reads the bytes and
// hands them over; this piece checks them and runs the inflater.
class ZlibStream {
 public:
  static constexpr std::size_t kHeaderSize = 2;
  static constexpr std::size_t kDictionaryIdSize = 4;
  static constexpr std::size_t kTrailerSize = 4;

  // Checks the header; true when a dictionary identifier follows it.
  static Expected<bool> CheckHeader(std::span<const uint8_t, kHeaderSize> header);
  // Only the empty dictionary is known.
  Status CheckDictionaryId(std::span<const uint8_t, kDictionaryIdSize> id);

  // One step of the inflater, whose output joins the checksum.
  Inflater::Step Inflate(std::span<const uint8_t> in, uint8_t* out, uint8_t* out_end);
  std::size_t StoredBytesWanted() const { return inflater_.StoredBytesWanted(); }
  // The error of a step that returned kCorrupt, with where it lies.
  Error Corrupt() const;

  // After the DEFLATE data: the trailer must be the checksum.
  Status CheckTrailer(std::span<const uint8_t, kTrailerSize> trailer) const;

 private:
  Inflater inflater_;
  uint32_t adler_ = 1;
  // Where DEFLATE errors say they are: compressed bytes from the first byte
  // after the 2-byte header, so a dictionary identifier counts.
  uint64_t offset_ = 0;
};

}  // namespace filter
