#include "filter/process/error_report.h"

#include <cstdlib>

#include "filter/process/standard_streams.h"

namespace filter {

std::string ErrorReport(std::string_view text, std::string_view where) {
  std::string report = "panic: ";
  for (const char c : text) {
    report += c;
    if (c == '\n') report += '\t';
  }
  report += "\n\n";
  report += where;
  return report;
}

void Panic(const Error& error, std::string_view where) {
  WriteStandardError(ErrorReport(error.Text(), where));
  std::exit(2);
}

}  // namespace filter
