// The bytes of pixel memory that our decoder holds for a PNG file, taken from
// the decoded image itself; bench/targets.py budgets peak memory with it.
//
//   decoded_size FILE.png
//
// Prints decoded_bytes=N.

#include <cstdio>
#include <vector>

#include "bench_images.h"
#include "support/pngsuite_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decoded_size FILE.png\n");
    return 2;
  }
  const std::vector<uint8_t> png = filter::test::ReadFile(argv[1]);
  if (png.empty()) {
    std::fprintf(stderr, "decoded_size: cannot read %s\n", argv[1]);
    return 2;
  }
  const filter::Expected<filter::DecodedImage> image = bench::Decode(png);
  if (!image) {
    std::fprintf(stderr, "decoded_size: %s: %s\n", argv[1], image.error().Text().c_str());
    return 2;
  }
  std::printf("decoded_bytes=%zu\n", bench::StoredPixelBytes(*image));
  return 0;
}
