#include "filter/process/terminal_refusal.h"

#include <unistd.h>

namespace filter {

Status RefuseTerminals() {
  if (isatty(STDOUT_FILENO)) {
    return Error("write /dev/stdout: refusing to write a PNG image to a terminal");
  }
  if (isatty(STDIN_FILENO)) {
    return Error("read /dev/stdin: refusing to read a PNG image from a terminal");
  }
  return Status();
}

}  // namespace filter
