// The filtered rows that our encoder compressed: takes a PNG file that it
// wrote and writes the inflated IDAT data to standard output, for
// bench/deflate_rows to compress in a process of its own.
//
//   filtered_rows FILE.png > ROWS

#include <cstdio>
#include <vector>

#include "bench_images.h"
#include "support/pngsuite_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: filtered_rows FILE.png\n");
    return 2;
  }
  const std::vector<uint8_t> rows = bench::InflatedRows(filter::test::ReadFile(argv[1]));
  if (rows.empty()) {
    std::fprintf(stderr, "filtered_rows: %s holds no complete zlib stream in IDAT\n", argv[1]);
    return 2;
  }
  if (std::fwrite(rows.data(), 1, rows.size(), stdout) != rows.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "filtered_rows: cannot write standard output\n");
    return 2;
  }
  return 0;
}
