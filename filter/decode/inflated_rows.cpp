/*
 * Keeps inflated bytes in one buffer, the unread ones between begin_ and end_. Take hands out the
 * next n and refills when too few remain; CheckEnd, called after the last row, accepts no byte
 * beyond them.
 */
#include "filter/decode/inflated_rows.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace filter {

InflatedRows::InflatedRows(Inflater& inflater, std::size_t longest_row)
    : inflater_(inflater),
      capacity_(std::max(kMinCapacity, longest_row)),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(capacity_)) {}

Expected<const uint8_t*> InflatedRows::Take(std::size_t n) {
  if (end_ - begin_ < n) {
    // The unread bytes move to the front, so a request of up to longest_row bytes fits behind
    // begin_ = 0 and the loop has room to complete it.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < n) {
      Expected<std::size_t> got =
          inflater_.Read(std::span<uint8_t>(buffer_.get() + end_, capacity_ - end_));
      if (!got) {
        if (got.error().Kind() == ErrorKind::kUnexpectedEof) {
          return Error(ErrorKind::kNotEnoughPixelData);
        }
        return got.error();
      }
      if (*got == 0) return Error(ErrorKind::kNotEnoughPixelData);
      end_ += *got;
    }
  }
  const uint8_t* bytes = buffer_.get() + begin_;
  begin_ += n;
  return bytes;
}

Status InflatedRows::CheckEnd() {
  if (begin_ < end_) return Error(ErrorKind::kTooMuchPixelData);
  uint8_t byte;
  Expected<std::size_t> got = inflater_.Read(std::span<uint8_t>(&byte, 1));
  if (!got) return got.error().AsEndOfData();
  if (*got > 0) return Error(ErrorKind::kTooMuchPixelData);
  return {};
}

}  // namespace filter
