// Encoding stages, each on its own, through the negated view of a decoded
// bench image: the opacity scan, the conversion with the row filter choice,
// the compression of the filtered rows, and the whole EncodePng; then the
// whole run in memory (decoding included). The stages call the pieces that
// EncodePng is made of: its plan, its row source and the fast path's row
// pass and compressor.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bench_images.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/encode_png.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/row_filter.h"
#include "filter/negate.h"

namespace {

// Calls body with the negated view of a decoded bench image, or reports why
// it cannot.
template <class Body>
void WithNegatedView(benchmark::State& state, const std::string& name, Body body) {
  const filter::DecodedImage* image = bench::DecodedFile(name);
  if (image == nullptr) return state.SkipWithError("image missing: run bench/make_images.sh");
  std::visit(
      [&](const auto& decoded) { body(filter::Negate<std::decay_t<decltype(decoded)>>{decoded}); },
      *image);
}

// Fills filtered with the fast path's filtered rows of view, as EncodePng
// does after its plan, with a new filter, since each encoding starts from a
// zero row.
template <filter::Image View>
void FilterViewRows(const View& view, const filter::EncodingPlan& plan,
                    std::vector<uint8_t>& filtered) {
  std::vector<uint8_t> scratch(filter::RowBytes(plan));
  filter::RowFilter row_filter = bench::RowFilterFor(plan);
  filter::ImageRows rows(view, plan);
  row_filter.FilterRows(rows, plan.size.height, filtered.data(), scratch.data());
}

void SetPixelsProcessed(benchmark::State& state, const filter::ImageSize& size) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * size.width * size.height / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_OpacityScan(benchmark::State& state, const std::string& name) {
  WithNegatedView(state, name, [&](const auto& view) {
    for (auto _ : state)
      benchmark::DoNotOptimize(filter::IsOpaque(view));
    SetPixelsProcessed(state, *filter::CheckImageSize(view.Bounds()));
  });
}

void BM_ConvertAndFilter(benchmark::State& state, const std::string& name) {
  WithNegatedView(state, name, [&](const auto& view) {
    const filter::EncodingPlan plan = *filter::PlanEncoding(view);
    std::vector<uint8_t> filtered(filter::FilteredRowsSize(plan));
    for (auto _ : state) {
      FilterViewRows(view, plan, filtered);
      benchmark::ClobberMemory();
    }
    SetPixelsProcessed(state, plan.size);
  });
}

void BM_Compress(benchmark::State& state, const std::string& name) {
  WithNegatedView(state, name, [&](const auto& view) {
    const filter::EncodingPlan plan = *filter::PlanEncoding(view);
    std::vector<uint8_t> filtered(filter::FilteredRowsSize(plan));
    FilterViewRows(view, plan, filtered);
    filter::DeflateCompressor compressor(filtered.size());
    std::size_t compressed = 0;
    for (auto _ : state)
      compressed = compressor.Compress(filtered).size();
    state.counters["bytes_out"] = static_cast<double>(compressed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * filtered.size()));
  });
}

void BM_EncodePng(benchmark::State& state, const std::string& name) {
  WithNegatedView(state, name, [&](const auto& view) {
    std::size_t written = 0;
    for (auto _ : state) {
      bench::CountingSink sink;
      if (!filter::EncodePng(sink, view)) return state.SkipWithError("EncodePng failed");
      written = sink.bytes();
    }
    state.counters["bytes_out"] = static_cast<double>(written);
    SetPixelsProcessed(state, *filter::CheckImageSize(view.Bounds()));
  });
}

// negate's whole job in memory: decode, then hand the image to the encoder,
// which filters its rows in its memory, through the view.
void BM_DecodeNegateEncode(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t>& png = bench::ImageFile(name);
  if (png.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  for (auto _ : state) {
    filter::Expected<filter::DecodedImage> image = bench::Decode(png);
    if (!image) return state.SkipWithError(image.error().Text().c_str());
    bench::CountingSink sink;
    const filter::Status status = std::visit(
        [&](auto& decoded) { return filter::EncodePng<filter::Negate>(sink, std::move(decoded)); },
        *image);
    if (!status) return state.SkipWithError(status.error().Text().c_str());
  }
}

#define STAGE(function, image) \
  BENCHMARK_CAPTURE(function, image, std::string(#image))->Unit(benchmark::kMillisecond)

STAGE(BM_OpacityScan, rgb8);
STAGE(BM_OpacityScan, rgb16);
STAGE(BM_OpacityScan, pal8);
STAGE(BM_ConvertAndFilter, rgb8);
STAGE(BM_ConvertAndFilter, rgba8);
STAGE(BM_ConvertAndFilter, rgb16);
STAGE(BM_ConvertAndFilter, grey8);
STAGE(BM_ConvertAndFilter, pal8);
STAGE(BM_Compress, rgb8);
STAGE(BM_Compress, rgb16);
STAGE(BM_EncodePng, rgb8);
STAGE(BM_DecodeNegateEncode, rgb8);
STAGE(BM_DecodeNegateEncode, small);

}  // namespace

BENCHMARK_MAIN();
