#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filter/error.h"

namespace filter {

// The error report: "panic: ", the error text with a tab after every line
// feed so that continuation lines stand out, a line feed, an empty line, and
// then `where`, the lines that say where the run failed.
std::string ErrorReport(std::string_view text, std::string_view where);

// The report's last diagnostic line after a failed decoding or encoding:
// what standard output received of the image, which is then incomplete.
std::string WhatStandardOutputReceived(uint64_t bytes_written);

// Writes the error report to standard error, ignoring any failure to do so,
// and ends the process with exit status 2.
[[noreturn]] void Panic(const Error& error, std::string_view where);

}  // namespace filter
