#include "filter/report/usage_line.h"

// The build gives the version of project() to this file alone.
#ifndef NEGATE_VERSION
#error "NEGATE_VERSION is not defined"
#endif

namespace filter {

std::string UsageLine(std::string_view program) {
  const std::string name(program);
  return "usage: " + name + " < input.png > output.png (version " NEGATE_VERSION ")";
}

}  // namespace filter
