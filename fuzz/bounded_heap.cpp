// Sanitizer runtimes end the process on an allocation they cannot serve,
// where an ordinary build throws std::bad_alloc and the programs report it.
// The fuzz and corpus-replay programs are linked with --wrap for the two
// plain forms of operator new and the aligned array form (image buffers), so that a request above
// kHeapCap throws std::bad_alloc before it reaches the allocator: an input that claims a huge image
// then takes the path it takes on a machine without that much memory, instead of ending the run as
// a crash.
#include <cstddef>
#include <new>

namespace {
constexpr std::size_t kHeapCap = std::size_t{256} << 20;
}  // namespace

// The operators' mangled names, which code size_t's type: m for unsigned
// long, j for the unsigned int of 32-bit machines.
#if __SIZEOF_SIZE_T__ == 8
#define SIZE_CODE "m"
#else
#define SIZE_CODE "j"
#endif

void* RealNew(std::size_t size) __asm__("__real__Znw" SIZE_CODE);
void* RealNewArray(std::size_t size) __asm__("__real__Zna" SIZE_CODE);
void* RealNewAlignedArray(std::size_t size,
                          std::align_val_t alignment) __asm__("__real__Zna" SIZE_CODE
                                                              "St11align_val_t");

void* WrapNew(std::size_t size) __asm__("__wrap__Znw" SIZE_CODE);
void* WrapNewArray(std::size_t size) __asm__("__wrap__Zna" SIZE_CODE);
void* WrapNewAlignedArray(std::size_t size,
                          std::align_val_t alignment) __asm__("__wrap__Zna" SIZE_CODE
                                                              "St11align_val_t");

void* WrapNew(std::size_t size) {
  if (size > kHeapCap) throw std::bad_alloc();
  return RealNew(size);
}

void* WrapNewArray(std::size_t size) {
  if (size > kHeapCap) throw std::bad_alloc();
  return RealNewArray(size);
}

void* WrapNewAlignedArray(std::size_t size, std::align_val_t alignment) {
  if (size > kHeapCap) throw std::bad_alloc();
  return RealNewAlignedArray(size, alignment);
}
