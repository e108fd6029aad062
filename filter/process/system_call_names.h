#pragma once

#include <string_view>

namespace filter {

// The name of a system call of this machine's architecture, for the
// diagnostic of a call the sandbox refuses; empty for a number the table
// does not name. The table holds the calls a stray library path or injected
// code would make (files, sockets, programs, processes, memory, signals), not
// every call. On x86-64 it names the calls of the x32 interface too. Safe to
// call from a signal handler, as is the next: a lookup in a fixed table.
std::string_view SystemCallName(long number);

// Whether the number is that of a call of the x32 interface, which x86-64
// takes through its own entry with bit 30 of the number set.
bool IsX32SystemCall(long number);

}  // namespace filter
