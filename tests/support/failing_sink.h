#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/byte_stream.h"
#include "filter/error.h"

namespace filter::test {

// A sink whose writes succeed until the fail_at-th (counting from 1), which
// fails with error; it counts every write asked of it, failed or not.
class FailingSink : public ByteSink {
 public:
  FailingSink(std::size_t fail_at, Error error) : fail_at_(fail_at), error_(std::move(error)) {}

  Status Write(std::span<const uint8_t> data) override {
    ++writes_;
    if (writes_ >= fail_at_) return error_;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return {};
  }

  std::size_t writes() const { return writes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::size_t fail_at_;
  Error error_;
  std::size_t writes_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace filter::test
