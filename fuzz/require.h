#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Ends the run as a finding when a property of the code under test fails.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz finding: %s\n", property);
  std::abort();
}

}  // namespace fuzz
