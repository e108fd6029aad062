#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter/decode/idat_reader.h"
#include "filter/error.h"

namespace filter {

// A zlib stream over the IDAT data: our own check of the zlib header and the
// Adler-32 trailer around zlib's raw inflate. The raw inflate always keeps a
// 32 KiB window, whatever window size the header declares.
//
// Errors are sticky. A read that produces bytes and then meets an error
// delivers the bytes; the error comes with the next read.
class Inflater {
 public:
  // Throws std::bad_alloc when zlib cannot get its state.
  explicit Inflater(IdatReader& input);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Reads and checks the 2-byte header and the dictionary identifier.
  Status ReadHeader();
  // Inflates up to out.size() bytes and returns how many came (at least
  // one), or 0 once the stream has ended and its checksum matched.
  Expected<std::size_t> Read(std::span<uint8_t> out);

 private:
  enum class Stage { kData, kTrailer, kEnded };

  Status Take(std::span<uint8_t> out);
  std::size_t InflateInto(std::span<uint8_t> out);
  Status CheckTrailer();

  IdatReader& input_;
  z_stream z_{};
  Stage stage_ = Stage::kData;
  uint32_t adler_ = 1;
  // Offsets in DEFLATE errors count from the first byte after the 2-byte
  // header, so they include a dictionary identifier.
  uint32_t offset_origin_ = 0;
  std::optional<Error> error_;
};

}  // namespace filter
