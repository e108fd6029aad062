#pragma once

#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"
#include "filter/process/fatal.h"
#include "filter/process/panic.h"
#include "filter/process/refusals.h"
#include "filter/process/sandbox.h"
#include "filter/process/standard_fds.h"
#include "filter/process/standard_streams.h"
#include "filter/report/error_report.h"

namespace filter {

// Hands a failure to the error report, which ends the process with exit
// status 2; returns on success. The report's diagnostic lines come from
// `scene`: the step that failed and what the streams had seen of it.
inline void check(const Status& status, const FailureScene& scene) {
  if (status.ok()) return;
  Panic(status.error(), DiagnosticLines(status.error(), scene));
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
  const auto at = [&](RunStep step) {
    return FailureScene{program,
                        step,
                        {input.BytesRead(), input.FirstBytes(), input.ReachedEnd()},
                        output.BytesWritten()};
  };
  check(RefuseArguments(argv), at(RunStep::kRefusal));
  check(RefuseTerminals(), at(RunStep::kRefusal));
  EnterSandbox();
  Expected<DecodedImage> decoded = DecodePng(input);
  check(decoded.status(), at(RunStep::kDecoding));
  // The image goes to the encoder, which filters its rows in its memory.
  const Status encoded = std::visit(
      [&output](auto& image) { return EncodePng<View>(output, std::move(image)); }, *decoded);
  check(encoded, at(RunStep::kEncoding));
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
