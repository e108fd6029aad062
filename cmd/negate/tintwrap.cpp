// tintwrap: adds 19 to blue, wrapping modulo 256, of the PNG image on
// standard input, in 8-bit premultiplied form, and writes the result to
// standard output.

#include <new>

#include "filter/process/fatal.h"
#include "filter/reshade.h"
#include "filter/run.h"

int main() {
  filter::CatchInternalFaults();
  try {
    return filter::RunFilter<filter::Reshade>("tintwrap");
  } catch (const std::bad_alloc&) {
    filter::DieFatal("out of memory");
  } catch (...) {
    filter::DieFatal("unexpected exception");
  }
}
