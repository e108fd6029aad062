#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "filter/byte_stream.h"

namespace filter {

// Standard input (descriptor 0), unbuffered: each Read is one successful
// read(2). Interrupted reads are repeated and a non-blocking descriptor is
// waited on, so the decoder only ever sees data, the end, or a real failure,
// which reads "read /dev/stdin: " and the error's description.
// It counts the bytes read, keeps the first of them, up to a signature's
// length, and notes the end of the input, so that a failure's hint can tell
// an empty input, another format or a file cut short.
class StdinSource : public ByteSource {
 public:
  Expected<std::size_t> Read(std::span<uint8_t> buffer) override;
  uint64_t BytesRead() const { return bytes_read_; }
  std::span<const uint8_t> FirstBytes() const { return {first_.data(), first_count_}; }
  bool ReachedEnd() const { return reached_end_; }

 private:
  void Remember(std::span<const uint8_t> bytes);

  uint64_t bytes_read_ = 0;
  std::array<uint8_t, 8> first_{};
  std::size_t first_count_ = 0;
  bool reached_end_ = false;
};

// Standard output (descriptor 1), unbuffered: each Write hands all its bytes
// to write(2), continuing partial and interrupted writes and waiting on a
// non-blocking descriptor. A failure reads "write /dev/stdout: " and the
// error's description. A reader that has gone (EPIPE) ends the process by
// SIGPIPE at once, whatever the disposition the process was started with.
// It counts the bytes that reached standard output, so that a failure can
// say what it left there.
class StdoutSink : public ByteSink {
 public:
  Status Write(std::span<const uint8_t> data) override;
  uint64_t BytesWritten() const { return bytes_written_; }

 private:
  uint64_t bytes_written_ = 0;
};

// Writes text to standard error as far as it goes. A failure, a broken pipe
// included, is ignored: this is the last thing a failing process does, and
// its exit status must stay 2. SIGPIPE stays ignored afterwards. Safe to call
// from a signal handler.
void WriteStandardError(std::string_view text);

}  // namespace filter
