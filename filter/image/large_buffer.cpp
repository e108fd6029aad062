#include "filter/image/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace filter {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool WantsHugePages(std::size_t size, HugePages huge) {
  return huge == HugePages::kYes && size >= kHugePage;
}

// Only buffers that take huge pages get their alignment; others would just
// waste address space on it.
std::align_val_t AlignmentFor(std::size_t size, HugePages huge) {
  return std::align_val_t{WantsHugePages(size, huge) ? kHugePage : alignof(std::max_align_t)};
}

// The C++ runtime rounds an aligned block's size up to its alignment, and
// on a 32-bit machine a size within the alignment of 4 GiB would wrap to a
// small block: no such block fits in the address space anyway.
std::size_t Servable(std::size_t size, HugePages huge) {
  const auto alignment = static_cast<std::size_t>(AlignmentFor(size, huge));
  if (size > SIZE_MAX - alignment) throw std::bad_alloc();
  return size;
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size, HugePages huge)
    : bytes_(
          static_cast<uint8_t*>(::operator new[](Servable(size, huge), AlignmentFor(size, huge))),
          Free{AlignmentFor(size, huge)}) {
  // Only advice: where huge pages are off, the buffer works the same. The
  // kernel gives huge pages only where one lies wholly inside the mapping,
  // so the tail of the buffer keeps small pages and nothing is rounded up.
  if (WantsHugePages(size, huge)) madvise(bytes_.get(), size, MADV_HUGEPAGE);
}

void LargeBuffer::Free::operator()(uint8_t* p) const {
  ::operator delete[](p, alignment);
}

}  // namespace filter
