#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace filter {

// zlib's raw inflate of DEFLATE data, with nothing of the zlib wrapper: the
// caller checks the header and the Adler-32. It always keeps a 32 KiB window,
// whatever window size the header declares.
class Inflater {
 public:
  enum class Outcome { kMore, kEnded, kCorrupt };
  struct Step {
    std::size_t consumed;
    std::size_t produced;
    Outcome outcome;
  };

  // Throws std::bad_alloc when zlib cannot get its state.
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates from in into out until one of them is used up, the DEFLATE data
  // ends or it turns out corrupt.
  Step InflateInto(std::span<const uint8_t> in, std::span<uint8_t> out);

 private:
  z_stream z_{};
};

}  // namespace filter
