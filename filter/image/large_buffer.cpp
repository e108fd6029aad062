#include "filter/image/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace filter {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Only buffers that can hold a huge page get its alignment; small ones would
// just waste address space on it.
std::align_val_t AlignmentFor(std::size_t size) {
  return std::align_val_t{size >= kHugePage ? kHugePage : alignof(std::max_align_t)};
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size)
    : bytes_(static_cast<uint8_t*>(::operator new[](size, AlignmentFor(size))),
             Free{AlignmentFor(size)}) {
  // Only advice: where huge pages are off, the buffer works the same.
  if (size >= kHugePage) madvise(bytes_.get(), size, MADV_HUGEPAGE);
}

void LargeBuffer::Free::operator()(uint8_t* p) const {
  ::operator delete[](p, alignment);
}

}  // namespace filter
