#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filter/error.h"
#include "filter/report/hint.h"

namespace filter {

// The step of the run that failed.
enum class RunStep : uint8_t { kRefusal, kDecoding, kEncoding };

// What the report's diagnostic lines tell besides the error: the program,
// the step that failed, what standard input had delivered and how many bytes
// standard output received.
struct FailureScene {
  std::string_view program;
  RunStep step = RunStep::kRefusal;
  InputSeen input = {};
  uint64_t bytes_written = 0;
};

// The error report: "panic: ", the error text with a tab after every line
// feed so that continuation lines stand out, a line feed, an empty line, and
// then `diagnostics`, the lines that say where the run failed.
std::string ErrorReport(std::string_view text, std::string_view diagnostics);

// The diagnostic lines, each starting with the program's name: the step that
// failed (for a refusal, the usage line), what it left on standard output,
// and a hint line when the failure has one.
std::string DiagnosticLines(const Error& error, const FailureScene& scene);

}  // namespace filter
