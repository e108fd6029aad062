#pragma once

#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"
#include "filter/process/argument_refusal.h"
#include "filter/process/error_report.h"
#include "filter/process/fatal.h"
#include "filter/process/hint.h"
#include "filter/process/sandbox.h"
#include "filter/process/standard_fds.h"
#include "filter/process/standard_streams.h"
#include "filter/process/terminal_refusal.h"
#include "filter/process/usage_line.h"

namespace filter {

// Hands a failure to the error report, which ends the process with exit
// status 2; returns on success. `where` and `aftermath` become the report's
// diagnostic lines: the stage that failed and what it left on standard output.
// A hint line may follow them, from the failure and what `input` delivered.
inline void check(const Status& status, std::string_view program, std::string_view where,
                  std::string_view aftermath, const StdinSource& input) {
  if (status.ok()) return;
  const std::string name(program);
  std::string lines =
      name + ": " + std::string(where) + "\n" + name + ": " + std::string(aftermath) + "\n";
  const InputSeen seen{input.BytesRead(), input.FirstBytes()};
  if (const std::optional<std::string> hint = HintFor(status.error(), program, seen)) {
    lines += name + ": hint: " + *hint + "\n";
  }
  Panic(status.error(), lines);
}

// One filter run: decode the image on standard input, lay the program's
// view over it, encode the view to standard output. Every failure ends the
// process inside `check`. The view type is a template so that the encoder's
// pixel loops see through its `At` for each decoded kind: one dispatch per
// image, none per pixel.
template <template <filter::Image> class View>
void FilterStandardStreams(std::string_view program, std::span<char* const> argv) {
  OpenStandardFds();
  StdinSource input;
  StdoutSink output;
  const std::string usage = UsageLine(program);
  constexpr std::string_view kUntouched =
      "nothing was read from standard input or written to standard output";
  check(RefuseArguments(argv), program, usage, kUntouched, input);
  check(RefuseTerminals(), program, usage, kUntouched, input);
  EnterSandbox();
  // What standard output received goes in the report, so it is counted
  // only when there is one to make.
  const auto check_stage = [&](const Status& status, std::string_view where) {
    if (!status.ok())
      check(status, program, where, WhatStandardOutputReceived(output.BytesWritten()), input);
  };
  Expected<DecodedImage> decoded = DecodePng(input);
  check_stage(decoded.status(), "failed while decoding the image on standard input");
  // The image goes to the encoder, which filters its rows in its memory.
  const Status encoded = std::visit(
      [&output](auto& image) { return EncodePng<View>(output, std::move(image)); }, *decoded);
  check_stage(encoded, "failed while encoding the image to standard output");
}

// The whole life of a filter program, called from its main with main's
// arguments: the run, with crashes and exceptions turned into a fatal
// diagnostic. Returns the exit status of a successful run.
template <template <filter::Image> class View>
int RunFilter(std::string_view program, int argc, char** argv) {
  CatchInternalFaults();
  try {
    FilterStandardStreams<View>(program, {argv, static_cast<std::size_t>(argc)});
    return 0;
  } catch (const std::bad_alloc&) {
    DieFatal("out of memory");
  } catch (...) {
    DieFatal("unexpected exception");
  }
}

}  // namespace filter
