/*
 * Two independent checks, each returning its first ground for refusal as an Error, or a default
 * Status when there is none.
 */
#include "filter/process/refusals.h"

#include <unistd.h>

namespace filter {

Status RefuseArguments(std::span<char* const> argv) {
  // Sizes 0 and 1 both pass here, so argv[1] exists below.
  if (argv.size() < 2) return Status();
  return Error(ErrorKind::kUnexpectedArgument, {.argument = argv[1]});
}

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
