#pragma once

#include <string>
#include <string_view>

namespace filter {

// The usage line that the refusals print, which ends with the program's
// version, so that `negate --version` shows it as well:
// "usage: negate < input.png > output.png (version 1.2.0)".
std::string UsageLine(std::string_view program);

}  // namespace filter
