#include "filter/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace filter {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::align_val_t kAlignment{kHugePage};

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size)
    : bytes_(static_cast<uint8_t*>(::operator new[](size, kAlignment))) {
  // Only advice: where huge pages are off, the buffer works the same.
  if (size >= kHugePage) madvise(bytes_.get(), size, MADV_HUGEPAGE);
}

void LargeBuffer::Free::operator()(uint8_t* p) const {
  ::operator delete[](p, kAlignment);
}

}  // namespace filter
