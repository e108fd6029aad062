#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/error.h"

namespace filter {

// A source of bytes, such as standard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Delivers from 1 to buffer.size() bytes, or 0 at the end of the stream.
  // buffer is never empty.
  virtual Expected<std::size_t> Read(std::span<uint8_t> buffer) = 0;
};

// A sink for bytes, such as standard output.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes every byte of data, or fails with an error whose kind says why
  // (for standard output: kWriteFailed with the errno, or kWriteEnded).
  virtual Status Write(std::span<const uint8_t> data) = 0;
};

}  // namespace filter
