#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace filter {

// Whether a buffer asks for transparent huge pages, over the whole huge
// pages it spans. They spare most of the page faults of filling a buffer
// that is written whole, but each is committed whole at its first byte: a
// buffer whose written end is not known beforehand, such as the compressed
// stream's, would round it up by up to 2 MiB.
enum class HugePages : bool { kNo, kYes };

// Uninitialised memory for image-sized data: the decoded pixels, the filtered
// rows, the compressed stream. It is not touched on allocation, so pages are
// committed only as they are written.
class LargeBuffer {
 public:
  // Throws std::bad_alloc when the system cannot supply size bytes.
  explicit LargeBuffer(std::size_t size, HugePages huge = HugePages::kYes);

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
    std::align_val_t alignment;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
};

// Gives the whole pages inside [begin, end) back to the system, so that they
// no longer count as resident; they read as zeros if touched again. Memory
// whose contents are done with, inside a buffer that lives on. Returns
// where the next release may start: the end of the last page given back,
// or begin if none was.
uint8_t* ReleasePages(uint8_t* begin, uint8_t* end);

}  // namespace filter
