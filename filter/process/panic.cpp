/*
 * Ends a failed run by building the whole report first, then writing it, then exiting.
 */
#include "filter/process/panic.h"

#include <cstdlib>

#include "filter/process/standard_streams.h"
#include "filter/report/error_report.h"

namespace filter {

void Panic(const Error& error, std::string_view diagnostics) {
  WriteStandardError(ErrorReport(error.Text(), diagnostics));
  // Static destructors and atexit handlers still run; the callers' locals are not destroyed.
  std::exit(2);
}

}  // namespace filter
