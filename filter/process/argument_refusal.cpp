/*
 * Any argument after the program's name yields an error carrying the first one.
 */
#include "filter/process/argument_refusal.h"

namespace filter {

Status RefuseArguments(std::span<char* const> argv) {
  if (argv.size() < 2) return Status();
  return Error(ErrorKind::kUnexpectedArgument, {.argument = argv[1]});
}

}  // namespace filter
