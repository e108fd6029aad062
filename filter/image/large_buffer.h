#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace filter {

// Uninitialised memory for image-sized data: the decoded pixels, the filtered
// rows, the compressed stream. It is not touched on allocation, so pages are
// committed only as they are written, and a large buffer asks for transparent
// huge pages, which spares most of the page faults of filling it.
class LargeBuffer {
 public:
  // Throws std::bad_alloc when the system cannot supply size bytes.
  explicit LargeBuffer(std::size_t size);

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
    std::align_val_t alignment;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace filter
