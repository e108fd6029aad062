#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace filter {

// A count of bytes to hold in memory at once, worked out in 64 bits, as this
// machine's size_t. A count that the address space cannot hold (past 4 GiB
// on a 32-bit machine) is beyond any memory: it throws std::bad_alloc, the
// out-of-memory refusal, and is never cut to a small number.
inline std::size_t MemorySize(uint64_t bytes) {
  if constexpr (SIZE_MAX < UINT64_MAX) {
    if (bytes > SIZE_MAX) throw std::bad_alloc();
  }
  return static_cast<std::size_t>(bytes);
}

}  // namespace filter
