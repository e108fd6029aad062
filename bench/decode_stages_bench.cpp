// Decoding stages: the whole DecodePng from memory, and beside it the row
// unfiltering of the inflated rows on its own; the inflater alone is in
// inflate_bench.cpp.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_images.h"
#include "filter/decode/unfilter.h"

namespace {

void BM_DecodePng(benchmark::State& state, const std::string& name) {
  // Reading the file happens before the loop, so disk time is not measured.
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  if (png.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  for (auto _ : state) {
    // The image is destroyed at the end of each iteration, so freeing its memory is part of the
    // time.
    filter::Expected<filter::DecodedImage> image = bench::Decode(png);
    if (!image) return state.SkipWithError(image.error().Text().c_str());
    benchmark::DoNotOptimize(image);
  }
  // The rate is per byte of the PNG file, while BM_Unfilter's is per inflated byte; compare the
  // two by time, not by rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png.size()));
}

// Our row unfiltering over every row of a non-interlaced image, in place of
// what the decoder does between inflating and storing pixels.
void BM_Unfilter(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  const std::vector<uint8_t> filtered = bench::InflatedRows(png);
  if (filtered.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  const bench::Header header = bench::ReadHeader(png);
  const std::size_t row_bytes = header.RowBytes();
  const filter::UnfilterRowFn unfilter = filter::UnfilterFor(header.FilterDistance());
  // Two rows are enough, as unfiltering looks back no further than the row above.
  std::vector<uint8_t> rows(2 * row_bytes);
  for (auto _ : state) {
    uint8_t* previous = rows.data();
    uint8_t* current = rows.data() + row_bytes;
    // PNG treats the row above the first as zeros. The buffer still holds rows of the last
    // iteration, so it is cleared each time.
    std::fill(rows.begin(), rows.end(), 0);
    // Each row is a filter type byte and then row_bytes of data: with 300-byte rows, they start at
    // 0, 301, 602. An incomplete row at the end is left out.
    for (std::size_t at = 0; at + 1 + row_bytes <= filtered.size(); at += 1 + row_bytes) {
      unfilter(filtered[at], &filtered[at + 1], previous, current, row_bytes);
      // The row just written becomes the one above the next, without a copy.
      std::swap(previous, current);
    }
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * filtered.size()));
}

// The second argument only labels the benchmark; the string is the file name that ImageFile looks
// up, without .png.
BENCHMARK_CAPTURE(BM_DecodePng, rgb8, std::string("rgb8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, leaves8, std::string("leaves8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, rgba8, std::string("rgba8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, rgb16, std::string("rgb16"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, pal8, std::string("pal8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, grey8, std::string("grey8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, small, std::string("small"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, adam7, std::string("adam7"))->Unit(benchmark::kMillisecond);
// Interlaced images do not belong here: their passes have rows of differing widths, and
// BM_Unfilter steps by a single one.
BENCHMARK_CAPTURE(BM_Unfilter, rgb8, std::string("rgb8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unfilter, rgba8, std::string("rgba8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unfilter, rgb16, std::string("rgb16"))->Unit(benchmark::kMillisecond);

}  // namespace
