#pragma once

#include <span>

#include "filter/error.h"

namespace filter {

// What a run refuses before it reads or writes anything.

// The image comes only from standard input, so an argument is a request the
// run cannot honour: a file name given where `<` was meant would otherwise
// be ignored and another image filtered, and the run would report success.
// `argv` is as main receives it, the program's name first; an empty one has
// no arguments. The first argument is refused.
Status RefuseArguments(std::span<char* const> argv);

// A PNG image is binary: written to a terminal it would garble the screen
// (terminals act on the escape sequences in it), and a terminal on standard
// input means a file name was typed where a redirect was meant, so the run
// would wait for keystrokes. Standard output is checked first.
Status RefuseTerminals();

}  // namespace filter
