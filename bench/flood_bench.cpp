// Hostile input: a 1 x 1 greyscale image whose zlib stream is a flood of
// empty blocks of one kind, then a final stored block with the row. A valid
// PNG that costs linear time; the whole DecodePng from memory is timed
// beside zlib's inflate of the same stream, and bench/targets.py holds ours
// to zlib's time per byte.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_images.h"
#include "support/deflate_builder.h"
#include "support/png_builder.h"

namespace {

using filter::test::BitWriter;
using filter::test::Bytes;

// One empty block of each kind, not final.
void EmptyStored(BitWriter& bits) {
  bits.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFF, 16);
}
void EmptyFixed(BitWriter& bits) {
  bits.Bits(0, 1).Bits(1, 2).Code(0, 7);  // the end of block
}
// The smallest dynamic header zlib accepts: one-bit codes for the end of
// block and distance 0, sent with a code-length code of the length 1 and
// the zero run 18, each one bit (1 is 0, 18 is 1).
void EmptyDynamic(BitWriter& bits) {
  static const Bytes kCodeLengthLengths = [] {
    Bytes lengths(19, 0);
    lengths[1] = lengths[18] = 1;
    return lengths;
  }();
  filter::test::DynamicBlockStart(bits, false, 257, 1, 18, kCodeLengthLengths);
  bits.Bits(1, 1).Bits(127, 7);  // 18: 138 zeros
  bits.Bits(1, 1).Bits(107, 7);  // 18: 118 zeros
  bits.Bits(0, 1);               // the end of block: 1
  bits.Bits(0, 1);               // distance 0: 1
  bits.Bits(0, 1);               // the end of block
}

struct Flood {
  Bytes zlib;
  Bytes png;
};

// Empty blocks until the IDAT data is about `size` bytes, then the row.
Flood MakeFlood(void (*block)(BitWriter&), std::size_t size) {
  const Bytes row = {0, 0x80};
  BitWriter bits;
  // The zlib header, the final stored block and the Adler-32 take 13 bytes
  // at most.
  while (bits.bytes().size() + 13 < size)
    block(bits);
  bits.Bits(1, 1).Bits(0, 2).AlignToByte();
  bits.Bits(static_cast<uint32_t>(row.size()), 16)
      .Bits(0xFFFF ^ static_cast<uint32_t>(row.size()), 16);
  for (uint8_t b : row)
    bits.Bits(b, 8);
  Flood flood{filter::test::ZlibAround(bits.bytes(), row), {}};
  flood.png = filter::test::PngBuilder().Ihdr(1, 1, 8, 0).Idat(flood.zlib).Iend().bytes();
  return flood;
}

// A flood of one kind, made on first use, so that a run filtered to other
// benchmarks does not make it.
struct FloodKind {
  const char* name;
  void (*block)(BitWriter&);
  std::size_t size;
  Flood flood;

  const Flood& Get() {
    if (flood.png.empty()) flood = MakeFlood(block, size);
    return flood;
  }
};

FloodKind kinds[] = {
    {"stored", EmptyStored, std::size_t{64} << 20, {}},
    {"fixed", EmptyFixed, std::size_t{16} << 20, {}},
    {"dynamic", EmptyDynamic, std::size_t{4} << 20, {}},
};

void BM_FloodDecode(benchmark::State& state, FloodKind* kind) {
  const Flood& flood = kind->Get();
  for (auto _ : state) {
    filter::Expected<filter::DecodedImage> image = bench::Decode(flood.png);
    if (!image) return state.SkipWithError(image.error().Text().c_str());
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flood.zlib.size()));
}

void BM_FloodZlib(benchmark::State& state, FloodKind* kind) {
  const Flood& flood = kind->Get();
  for (auto _ : state) {
    uint8_t row[2];
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(flood.zlib.data());
    z.avail_in = static_cast<uInt>(flood.zlib.size());
    z.next_out = row;
    z.avail_out = sizeof row;
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END) return state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(row);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flood.zlib.size()));
}

const bool kRegistered = [] {
  for (FloodKind& kind : kinds) {
    const std::string name(kind.name);
    benchmark::RegisterBenchmark(("BM_FloodZlib/" + name).c_str(), BM_FloodZlib, &kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_FloodDecode/" + name).c_str(), BM_FloodDecode, &kind)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
