#pragma once

#include <string_view>

namespace filter {

// Ends the process where an invariant of the program itself has broken, one
// that no input can break: "fatal error: internal fault: " + what broke, on
// standard error, exit status 2, as a crash ends it. In a sanitizer build it
// aborts after the line instead, as a crash there does, so that a fuzzer
// keeps the input and its stack. It lives with the other fatal ends
// (process/fatal.cpp) but is declared here, below the decoder and encoder
// that call it. Cold and noexcept, as std::abort is, so that a check on a
// hot path costs no more than the abort it replaced.
[[noreturn, gnu::cold]] void DieInternalFault(std::string_view invariant) noexcept;

}  // namespace filter
