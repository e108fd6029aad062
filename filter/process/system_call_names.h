#pragma once

#include <string_view>

namespace filter {

// The name of a system call of this machine's architecture, for the
// diagnostic of a call the sandbox refuses; empty for a number the table
// does not name. The table holds the calls a stray library path or injected
// code would make (files, sockets, programs, processes, memory, signals), not
// every call. Safe to call from a signal handler: a lookup in a fixed table.
std::string_view SystemCallName(long number);

}  // namespace filter
