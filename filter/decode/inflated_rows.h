#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "filter/decode/inflater.h"
#include "filter/error.h"

namespace filter {

// The inflated image data, handed out one filtered row at a time. It inflates
// many rows per call into a buffer small enough to stay in cache.
class InflatedRows {
 public:
  // longest_row: the largest request Take will see.
  InflatedRows(Inflater& inflater, std::size_t longest_row);

  // The next n bytes, valid until the next call. An end of the input or of
  // the zlib stream before they are complete means the rows are short.
  Expected<const uint8_t*> Take(std::size_t n);

  // After the last row the zlib stream must end, its checksum matching; any
  // other outcome is a format error.
  Status CheckEnd();

 private:
  static constexpr std::size_t kMinCapacity = 256 * 1024;

  Inflater& inflater_;
  std::size_t capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace filter
