#pragma once

#include "filter/error.h"

namespace filter {

// A PNG image is binary: written to a terminal it would garble the screen
// (terminals act on the escape sequences in it), and a terminal on standard
// input means a file name was typed where a redirect was meant, so the run
// would wait for keystrokes. Standard output is checked first; neither check
// reads or writes anything.
Status RefuseTerminals();

}  // namespace filter
