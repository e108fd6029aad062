#pragma once

#include <string_view>

#include "filter/error.h"

namespace filter {

// Writes the error report of `error` with its diagnostic lines to standard
// error, ignoring any failure to do so, and ends the process with exit
// status 2.
[[noreturn]] void Panic(const Error& error, std::string_view diagnostics);

}  // namespace filter
