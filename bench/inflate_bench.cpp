// The inflater alone on each bench image's IDAT stream, fed as the decoder
// feeds it, beside zlib's raw inflate fed the same way (the time our
// inflater is held to, in bench/targets.py) and libdeflate's whole-buffer
// decompressor, which cannot stream, for reference.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_images.h"
#include "filter/inflate/inflater.h"

namespace {

// The decoder's read-ahead.
constexpr std::size_t kPiece = 4096;
constexpr std::size_t kWindow = filter::Inflater::kWindowSize;
// zlib's output room a call, and the room our inflater's window buffer
// holds besides two windows.
constexpr std::size_t kRoom = 256 * 1024;

// The raw DEFLATE data of an image: its zlib stream less the 2-byte header
// (no bench image has a preset dictionary) and the Adler-32.
std::vector<uint8_t> DeflateData(const std::string& name) {
  const std::vector<uint8_t> zlib = bench::IdatData(bench::ImageFile(name));
  if (zlib.size() < 6) return {};
  return std::vector<uint8_t>(zlib.begin() + 2, zlib.end() - 4);
}

// Ours as IdatStream drives it for the kinds with a buffer of their own:
// 4096-byte pieces, the output sliding back to keep the window.
void BM_OurInflate(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t> deflate = DeflateData(name);
  if (deflate.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  const std::size_t size = 2 * kWindow + kRoom;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
  uint8_t* const end = buffer.get() + size;
  std::size_t inflated = 0;
  for (auto _ : state) {
    auto inflater = std::make_unique<filter::Inflater>();
    uint8_t* write = buffer.get();
    std::size_t at = 0;
    inflated = 0;
    for (;;) {
      if (static_cast<std::size_t>(end - write) < kWindow) {
        std::memmove(buffer.get(), write - kWindow, kWindow);
        write = buffer.get() + kWindow;
      }
      const std::size_t n = std::min(kPiece, deflate.size() - at);
      const filter::Inflater::Step step =
          inflater->Inflate(std::span(deflate.data() + at, n), write, end);
      at += step.consumed;
      write += step.produced;
      inflated += step.produced;
      if (step.result == filter::Inflater::Result::kEnded) break;
      if (step.result == filter::Inflater::Result::kCorrupt) return state.SkipWithError("corrupt");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inflated));
}

// zlib's raw inflate fed the same pieces, with 256 KiB of output room a call.
void BM_ZlibInflate(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t> deflate = DeflateData(name);
  if (deflate.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(kRoom);
  std::size_t inflated = 0;
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::size_t at = 0;
    int result = Z_OK;
    while (result == Z_OK || result == Z_BUF_ERROR) {
      if (z.avail_in == 0) {
        const std::size_t n = std::min(kPiece, deflate.size() - at);
        z.next_in = const_cast<Bytef*>(deflate.data() + at);
        z.avail_in = static_cast<uInt>(n);
        at += n;
      }
      z.next_out = out.get();
      z.avail_out = static_cast<uInt>(kRoom);
      result = inflate(&z, Z_NO_FLUSH);
    }
    if (result != Z_STREAM_END) return state.SkipWithError("inflate failed");
    inflated = z.total_out;
    inflateEnd(&z);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inflated));
}

// libdeflate over the whole stream at once into a buffer of the rows' size.
void BM_LibdeflateWhole(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t> deflate = DeflateData(name);
  const std::vector<uint8_t> rows = bench::InflatedRows(bench::ImageFile(name));
  if (deflate.empty()) return state.SkipWithError("image missing: run bench/make_images.sh");
  std::vector<uint8_t> out(rows.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    const libdeflate_result result = libdeflate_deflate_decompress(
        d, deflate.data(), deflate.size(), out.data(), out.size(), nullptr);
    if (result != LIBDEFLATE_SUCCESS) return state.SkipWithError("libdeflate failed");
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

const bool kRegistered = [] {
  for (const char* image :
       {"rgb8", "leaves8", "rgba8", "rgb16", "grey8", "pal8", "adam7", "small"}) {
    const std::string name(image);
    benchmark::RegisterBenchmark(("BM_ZlibInflate/" + name).c_str(), BM_ZlibInflate, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_OurInflate/" + name).c_str(), BM_OurInflate, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_LibdeflateWhole/" + name).c_str(), BM_LibdeflateWhole, name)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
