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

extern "C" void* __real__Znwm(std::size_t size);
extern "C" void* __real__Znam(std::size_t size);
extern "C" void* __real__ZnamSt11align_val_t(std::size_t size, std::align_val_t alignment);

extern "C" void* __wrap__Znwm(std::size_t size) {
  if (size > kHeapCap) throw std::bad_alloc();
  return __real__Znwm(size);
}

extern "C" void* __wrap__Znam(std::size_t size) {
  if (size > kHeapCap) throw std::bad_alloc();
  return __real__Znam(size);
}

extern "C" void* __wrap__ZnamSt11align_val_t(std::size_t size, std::align_val_t alignment) {
  if (size > kHeapCap) throw std::bad_alloc();
  return __real__ZnamSt11align_val_t(size, alignment);
}
