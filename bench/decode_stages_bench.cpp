// Decoding stages: the whole DecodePng from memory, and beside it the two
// parts it is made of, each measured on its own: zlib's inflate of the IDAT
// data and the row unfiltering of the inflated rows.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench_images.h"
#include "filter/decode/decode_png.h"
#include "filter/decode/unfilter.h"
#include "support/memory_stream.h"

namespace {

void BM_DecodePng(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  if (png.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  for (auto _ : state) {
    filter::test::MemorySource source(png);
    filter::Expected<filter::DecodedImage> image = filter::DecodePng(source);
    if (!image) return state.SkipWithError(image.error().Text().c_str());
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png.size()));
}

// zlib alone, into a buffer made once: what inflating costs in any decoder.
void BM_ZlibInflate(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  const std::vector<uint8_t> zlib_stream = bench::IdatData(png);
  std::vector<uint8_t> rows = bench::InflatedRows(png);
  if (rows.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(zlib_stream.data());
    z.avail_in = static_cast<uInt>(zlib_stream.size());
    z.next_out = rows.data();
    z.avail_out = static_cast<uInt>(rows.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) return state.SkipWithError("inflate failed");
    inflateEnd(&z);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}

// Our row unfiltering over every row of a non-interlaced image, in place of
// what the decoder does between inflating and storing pixels.
void BM_Unfilter(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  const std::vector<uint8_t> filtered = bench::InflatedRows(png);
  if (filtered.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  const bench::Header header = bench::ReadHeader(png);
  const std::size_t row_bytes = header.RowBytes();
  const filter::UnfilterRowFn unfilter =
      filter::UnfilterFor(static_cast<int>(header.BytesPerPixel()));
  std::vector<uint8_t> rows(2 * row_bytes);
  for (auto _ : state) {
    uint8_t* previous = rows.data();
    uint8_t* current = rows.data() + row_bytes;
    std::fill(rows.begin(), rows.end(), 0);
    for (std::size_t at = 0; at + 1 + row_bytes <= filtered.size(); at += 1 + row_bytes) {
      unfilter(filtered[at], &filtered[at + 1], previous, current, row_bytes);
      std::swap(previous, current);
    }
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * filtered.size()));
}

BENCHMARK_CAPTURE(BM_DecodePng, rgb8, std::string("rgb8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, rgba8, std::string("rgba8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, rgb16, std::string("rgb16"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, pal8, std::string("pal8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, grey8, std::string("grey8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, small, std::string("small"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePng, adam7, std::string("adam7"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, rgb8, std::string("rgb8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unfilter, rgb8, std::string("rgb8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unfilter, rgba8, std::string("rgba8"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unfilter, rgb16, std::string("rgb16"))->Unit(benchmark::kMillisecond);

}  // namespace
