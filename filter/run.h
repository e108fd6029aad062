#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"
#include "filter/process/error_report.h"
#include "filter/process/sandbox.h"
#include "filter/process/standard_fds.h"
#include "filter/process/standard_streams.h"
#include "filter/process/terminal_refusal.h"

namespace filter {

// Hands a failure to the error report, which ends the process with exit
// status 2; returns on success. `where` and `aftermath` become the report's
// diagnostic lines: the stage that failed and what it left on standard output.
inline void check(const Status& status, std::string_view program, std::string_view where,
                  std::string_view aftermath) {
  if (status.ok()) return;
  const std::string name(program);
  Panic(status.error(),
        name + ": " + std::string(where) + "\n" + name + ": " + std::string(aftermath) + "\n");
}

// The whole life of a filter program: decode the image on standard input,
// lay the program's view over it, encode the view to standard output.
// Returns the exit status of a successful run; every failure ends the
// process inside `check`. The view type is a template so that the encoder's
// pixel loops see through its `At` for each decoded kind: one dispatch per
// image, none per pixel.
template <template <filter::Image> class View>
int RunFilter(std::string_view program) {
  OpenStandardFds();
  const std::string name(program);
  check(RefuseTerminals(), program, "usage: " + name + " < input.png > output.png",
        "nothing was read from standard input or written to standard output");
  EnterSandbox();
  StdinSource input;
  Expected<DecodedImage> decoded = DecodePng(input);
  check(decoded ? Status() : Status(decoded.error()), program,
        "failed while decoding the image on standard input",
        "nothing was written to standard output");
  StdoutSink output;
  const Status encoded = std::visit(
      [&output](const auto& image) {
        return EncodePng(output, View<std::remove_cvref_t<decltype(image)>>{image});
      },
      *decoded);
  check(encoded, program, "failed while encoding the image to standard output",
        "what standard output received is not a complete image");
  return 0;
}

}  // namespace filter
