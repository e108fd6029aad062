#include "filter/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace filter {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) {
  const bool huge = size >= kHugePage;
  void* p = nullptr;
  if (posix_memalign(&p, huge ? kHugePage : alignof(std::max_align_t), size == 0 ? 1 : size) != 0) {
    throw std::bad_alloc();
  }
  // Only advice: where huge pages are off, the buffer works the same.
  if (huge) madvise(p, size, MADV_HUGEPAGE);
  bytes_.reset(static_cast<uint8_t*>(p));
}

void LargeBuffer::Free::operator()(uint8_t* p) const {
  std::free(p);
}

}  // namespace filter
