#pragma once

#include <cstdint>
#include <string_view>

namespace filter {

// The name of a system call of this machine's architecture, for the
// diagnostic of a call the sandbox refuses; empty for a number the kernel's
// table does not name. On x86-64 it names the calls of the x32 interface
// too. Safe to call from a signal handler, as are the next two: a lookup in
// a fixed table.
std::string_view SystemCallName(long number);

// The name of a call in the numbering of another architecture, given by its
// audit number (the si_arch of a seccomp trap), that this machine's kernel
// also takes: on x86-64, the 32-bit interface's. Empty for any other.
std::string_view OtherArchitectureCallName(uint32_t architecture, long number);

// Whether the number is that of a call of the x32 interface, which x86-64
// takes through its own entry with bit 30 of the number set.
bool IsX32SystemCall(long number);

}  // namespace filter
