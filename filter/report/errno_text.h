#pragma once

#include <string>

namespace filter {

// The system's description of an error number as error texts show it: the
// Linux description with a lower-case initial ("no space left on device"),
// or "errno N" for a number that has no description.
std::string ErrnoText(int number);

}  // namespace filter
