#pragma once

#include <span>
#include <string_view>

namespace filter {

struct NamedCall {
  long number;
  std::string_view name;
};

// Every call of the kernel's table of this architecture, in the numbering
// its programs use; made at build time from the compiler's own headers.
extern const std::span<const NamedCall> kNativeCalls;

#ifdef __x86_64__
// The x32 interface's table, each number with the x32 bit set, and the
// 32-bit interface's, which the x86-64 kernel takes too.
extern const std::span<const NamedCall> kX32Calls;
extern const std::span<const NamedCall> kI386Calls;
#endif

}  // namespace filter
