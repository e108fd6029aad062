#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <span>

#include "filter/encode/idat_writer.h"

namespace filter {

// Compresses a stream of rows as they arrive into one zlib stream at the
// default level 6 (header 78 9C) and hands its output to an IDAT writer
// piece by piece, so that an image of any size costs a few hundred KiB of
// compressor state instead of its whole filtered row stream. Everything is
// reserved when it is made: running out of memory throws std::bad_alloc
// there.
class StreamingCompressor {
 public:
  explicit StreamingCompressor(IdatWriter& idat);
  ~StreamingCompressor();
  StreamingCompressor(const StreamingCompressor&) = delete;
  StreamingCompressor& operator=(const StreamingCompressor&) = delete;

  // Takes in bytes; what the compressor has ready goes to the IDAT writer.
  void Compress(std::span<const uint8_t> bytes);
  // Ends the stream: the last block and the Adler-32.
  void Finish();

 private:
  // Runs deflate until it has taken all input and, with Z_FINISH, ended.
  void Deflate(int flush);

  IdatWriter& idat_;
  z_stream zlib_{};
  // Pieces no larger than an empty IDAT buffer, so every chunk but the
  // last is full.
  std::unique_ptr<uint8_t[]> piece_;
};

}  // namespace filter
