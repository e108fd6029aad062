// How fast the compressor alone could go: takes a PNG written by our encoder,
// recovers the filtered row stream it compressed (the inflated IDAT data), and
// times libdeflate level 6 on that stream as one buffer. Also gives the size
// that zlib level 6 reaches on the same stream, for comparison of output size.
//
//   deflate_limit FILE.png [RUNS [--no-zlib]]
//
// Prints one line of key=value pairs (sizes in bytes, times in ms, the time
// of each run as a comma-separated list). --no-zlib leaves zlib out, for
// repeated timings of the same file.

#include <libdeflate.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_images.h"
#include "support/pngsuite_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Compressed {
  std::size_t bytes;
  std::vector<double> times_ms;
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Join(const std::vector<double>& times) {
  std::string text;
  for (double t : times) {
    char field[32];
    std::snprintf(field, sizeof field, text.empty() ? "%.1f" : ",%.1f", t);
    text += field;
  }
  return text;
}

// libdeflate level 6 on the whole buffer, the way our encoder calls it: each
// run gets its compressor and an untouched output buffer of the bound's size,
// as a process that compresses one image does.
Compressed TimeLibdeflate(const Bytes& rows, int runs) {
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (compressor == nullptr) std::abort();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rows.size());
    const auto out = std::make_unique_for_overwrite<uint8_t[]>(bound);
    bytes = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.get(), bound);
    libdeflate_free_compressor(compressor);
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  return {bytes, times};
}

// System zlib level 6, one call, once: its size is what matters here.
Compressed TimeZlib(const Bytes& rows) {
  uLongf size = compressBound(rows.size());
  Bytes out(size);
  const auto start = std::chrono::steady_clock::now();
  if (compress2(out.data(), &size, rows.data(), rows.size(), 6) != Z_OK) std::abort();
  return {size, {Milliseconds(std::chrono::steady_clock::now() - start)}};
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_zlib = !(argc == 4 && std::string(argv[3]) == "--no-zlib");
  if (argc < 2 || argc > 4 || (argc == 4 && with_zlib)) {
    std::fprintf(stderr, "usage: deflate_limit FILE.png [RUNS [--no-zlib]]\n");
    return 2;
  }
  const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
  // Every large block a fresh mapping, so that no run reuses the pages of the
  // one before it: malloc would otherwise raise this threshold after a free.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const Bytes png = filter::test::ReadFile(argv[1]);
  if (png.empty()) {
    std::fprintf(stderr, "deflate_limit: cannot read %s\n", argv[1]);
    return 2;
  }
  const Bytes zlib_stream = bench::IdatData(png);
  const Bytes rows = bench::InflatedRows(png);
  if (rows.empty()) {
    std::fprintf(stderr, "deflate_limit: %s holds no complete zlib stream in IDAT\n", argv[1]);
    return 2;
  }
  const Compressed libdeflate = TimeLibdeflate(rows, runs);
  std::printf(
      "rows_bytes=%zu idat_bytes=%zu libdeflate6_ms=%.1f libdeflate6_runs_ms=%s "
      "libdeflate6_bytes=%zu",
      rows.size(), zlib_stream.size(), Median(libdeflate.times_ms),
      Join(libdeflate.times_ms).c_str(), libdeflate.bytes);
  if (with_zlib) {
    const Compressed zlib = TimeZlib(rows);
    std::printf(" zlib6_ms=%.1f zlib6_bytes=%zu", zlib.times_ms[0], zlib.bytes);
  }
  std::printf("\n");
  return 0;
}
