// negate: inverts red, green and blue of the PNG image on standard input,
// in 8-bit premultiplied form, and writes the result to standard output.

#include <new>

#include "filter/negate.h"
#include "filter/process/fatal.h"
#include "filter/run.h"

int main() {
  filter::CatchInternalFaults();
  try {
    return filter::RunFilter<filter::Negate>("negate");
  } catch (const std::bad_alloc&) {
    filter::DieFatal("out of memory");
  } catch (...) {
    filter::DieFatal("unexpected exception");
  }
}
