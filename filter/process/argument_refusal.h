#pragma once

#include <span>

#include "filter/error.h"

namespace filter {

// The image comes only from standard input, so an argument is a request the
// run cannot honour: a file name given where `<` was meant would otherwise
// be ignored and another image filtered, and the run would report success.
// `argv` is as main receives it, the program's name first; an empty one has
// no arguments. The first argument is refused; nothing is read or written.
Status RefuseArguments(std::span<char* const> argv);

}  // namespace filter
