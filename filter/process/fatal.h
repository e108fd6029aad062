#pragma once

#include <string_view>

namespace filter {

// Ends the process for a condition that is no error of the input or the
// streams (memory exhausted, an internal fault): "fatal error: " + what on
// standard error, exit status 2. `what` may span several lines.
[[noreturn]] void DieFatal(std::string_view what);

// Turns a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) into a short
// "fatal error: " line and exit status 2 instead of a raw signal or a core
// dump. The handler runs on a stack of its own so that a stack overflow is
// caught too. Sanitizer builds keep their own handlers and reports.
void CatchInternalFaults();

}  // namespace filter
