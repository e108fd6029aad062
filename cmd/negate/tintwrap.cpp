// tintwrap: adds 19 to blue, wrapping modulo 256, of the PNG image on
// standard input, in 8-bit premultiplied form, and writes the result to
// standard output.

#include "filter/reshade.h"
#include "filter/run.h"

int main(int argc, char** argv) {
  return filter::RunFilter<filter::Reshade>("tintwrap", argc, argv);
}
