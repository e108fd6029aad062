// negate: inverts red, green and blue of the PNG image on standard input,
// in 8-bit premultiplied form, and writes the result to standard output.

#include "filter/negate.h"
#include "filter/run.h"

int main(int argc, char** argv) {
  return filter::RunFilter<filter::Negate>("negate", argc, argv);
}
