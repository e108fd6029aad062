/*
 * Formats the report of a failed run; Panic passes the error's text through ErrorReport, writes
 * the result and exits.
 */
#include "filter/process/error_report.h"

#include <cstdlib>

#include "filter/process/standard_streams.h"

namespace filter {

std::string ErrorReport(std::string_view text, std::string_view where) {
  std::string report = "panic: ";
  for (const char c : text) {
    report += c;
    // A text that ends in a line feed leaves a line holding only this tab.
    if (c == '\n') report += '\t';
  }
  report += "\n\n";
  report += where;
  return report;
}

std::string WhatStandardOutputReceived(uint64_t bytes_written) {
  if (bytes_written == 0) return "nothing was written to standard output";
  if (bytes_written == 1) return "standard output received 1 byte that is not a complete image";
  return "standard output received " + std::to_string(bytes_written) +
         " bytes that are not a complete image";
}

void Panic(const Error& error, std::string_view where) {
  WriteStandardError(ErrorReport(error.Text(), where));
  // Unlike the _exit in DieFatal, this runs atexit handlers and static destructors.
  std::exit(2);
}

}  // namespace filter
