#include "filter/report/error_report.h"

#include <optional>

#include "filter/report/usage_line.h"

namespace filter {
namespace {

// The step's line: which step failed, or for a refusal how to run the
// program. Only a refusal shows the usage line, so only it builds one.
std::string StepLine(RunStep step, std::string_view program) {
  switch (step) {
    case RunStep::kRefusal:
      return UsageLine(program);
    case RunStep::kDecoding:
      return "failed while decoding the image on standard input";
    case RunStep::kEncoding:
      break;
  }
  return "failed while encoding the image to standard output";
}

// What the failed step left on standard output, which is then incomplete.
std::string Aftermath(RunStep step, uint64_t bytes_written) {
  if (step == RunStep::kRefusal) {
    return "nothing was read from standard input or written to standard output";
  }
  if (bytes_written == 0) return "nothing was written to standard output";
  if (bytes_written == 1) return "standard output received 1 byte that is not a complete image";
  return "standard output received " + std::to_string(bytes_written) +
         " bytes that are not a complete image";
}

}  // namespace

std::string ErrorReport(std::string_view text, std::string_view diagnostics) {
  std::string report = "panic: ";
  for (const char c : text) {
    report += c;
    if (c == '\n') report += '\t';
  }
  report += "\n\n";
  report += diagnostics;
  return report;
}

std::string DiagnosticLines(const Error& error, const FailureScene& scene) {
  const std::string name(scene.program);
  std::string lines = name + ": " + StepLine(scene.step, scene.program) + "\n" + name + ": " +
                      Aftermath(scene.step, scene.bytes_written) + "\n";
  if (const std::optional<std::string> hint = HintFor(error, scene.program, scene.input)) {
    lines += name + ": hint: " + *hint + "\n";
  }
  return lines;
}

}  // namespace filter
