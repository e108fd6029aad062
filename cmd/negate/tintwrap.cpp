// tintwrap: adds 19 to blue, wrapping modulo 256, of the PNG image on
// standard input, in 8-bit premultiplied form, and writes the result to
// standard output.

#include "filter/reshade.h"
#include "filter/run.h"

int main() {
  return filter::RunFilter<filter::Reshade>("tintwrap");
}
