#pragma once

#include <string_view>

namespace filter {

// Ends the process for a condition that is no error of the input or the
// streams (memory exhausted, an internal fault): "fatal error: " + what on
// standard error, exit status 2. `what` may span several lines.
[[noreturn]] void DieFatal(std::string_view what);

// Makes every end of the process one that the report describes, from the
// start of the run. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives
// a short "fatal error: " line and exit status 2 instead of a raw signal or a
// core dump; the handler runs on a stack of its own so that a stack overflow
// is caught too (sanitizer builds keep their own handlers and reports).
// Memory that cannot be had ends the process with "fatal error: out of
// memory" right where it was asked for. A write past the file-size limit
// fails and is reported rather than ending the process by SIGXFSZ.
void CatchInternalFaults();

}  // namespace filter
