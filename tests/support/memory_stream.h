#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "filter/byte_stream.h"

namespace filter::test {

// A byte source over a buffer in memory; it can deliver at most
// max_read bytes a read, to imitate a pipe.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data, std::size_t max_read = SIZE_MAX)
      : data_(data), max_read_(max_read) {}

  Expected<std::size_t> Read(std::span<uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), data_.size() - offset_, max_read_});
    if (n > 0) std::memcpy(buffer.data(), data_.data() + offset_, n);
    offset_ += n;
    return n;
  }

  // How many bytes have been read so far.
  std::size_t offset() const { return offset_; }

 private:
  std::span<const uint8_t> data_;
  std::size_t max_read_;
  std::size_t offset_ = 0;
};

// A MemorySource that records the size of every read it is asked for.
class RecordingSource : public ByteSource {
 public:
  explicit RecordingSource(std::span<const uint8_t> data) : source_(data) {}
  Expected<std::size_t> Read(std::span<uint8_t> buffer) override {
    requests.push_back(buffer.size());
    return source_.Read(buffer);
  }
  std::vector<std::size_t> requests;

 private:
  MemorySource source_;
};

// A byte sink that collects what is written, and records each write's size.
class MemorySink : public ByteSink {
 public:
  Status Write(std::span<const uint8_t> data) override {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    write_sizes_.push_back(data.size());
    return {};
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::size_t> write_sizes_;
};

}  // namespace filter::test
