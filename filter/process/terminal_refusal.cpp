/*
 * Asks isatty about each descriptor; its 0 for a failed query counts as no terminal.
 */
#include "filter/process/terminal_refusal.h"

#include <unistd.h>

namespace filter {

Status RefuseTerminals() {
  if (isatty(STDOUT_FILENO)) {
    return Error(ErrorKind::kStdoutIsTerminal);
  }
  if (isatty(STDIN_FILENO)) {
    return Error(ErrorKind::kStdinIsTerminal);
  }
  return Status();
}

}  // namespace filter
