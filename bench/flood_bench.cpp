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

namespace {

// Bits into bytes, lowest first, as DEFLATE packs them.
class Bits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bit_count_) {
      if (bit_count_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((value >> i) & 1) << (bit_count_ % 8));
    }
  }
  void AlignToByte() { bit_count_ = bytes_.size() * 8; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t bit_count_ = 0;
};

// One empty block of each kind, not final.
void EmptyStored(Bits& bits) {
  bits.Put(0, 3);
  bits.AlignToByte();
  bits.Put(0, 16);
  bits.Put(0xFFFF, 16);
}
void EmptyFixed(Bits& bits) {
  bits.Put(0b010, 3);
  bits.Put(0, 7);  // the end of block
}
// The smallest dynamic header zlib accepts: one-bit codes for the end of
// block and distance 0, sent with a code-length code of the length 1 and
// the zero run 18, each one bit.
void EmptyDynamic(Bits& bits) {
  bits.Put(0b100, 3);
  bits.Put(0, 5);   // 257 literal/length codes
  bits.Put(0, 5);   // 1 distance code
  bits.Put(14, 4);  // 18 code-length codes: 16, 17, 18, 0, 8, ..., 14, 1
  for (int symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1})
    bits.Put(symbol == 18 || symbol == 1 ? 1 : 0, 3);
  bits.Put(1, 1);  // 18: 138 zeros
  bits.Put(127, 7);
  bits.Put(1, 1);  // 18: 118 zeros
  bits.Put(107, 7);
  bits.Put(0, 1);  // the end of block: 1
  bits.Put(0, 1);  // distance 0: 1
  bits.Put(0, 1);  // the end of block
}

struct Flood {
  std::vector<uint8_t> zlib;
  std::vector<uint8_t> png;
};

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig32(png, static_cast<uint32_t>(
                    crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Empty blocks until the IDAT data is `size` bytes, then the row.
Flood MakeFlood(void (*block)(Bits&), std::size_t size) {
  const uint8_t row[] = {0, 0x80};
  Bits bits;
  bits.bytes() = {0x78, 0x01};
  bits.AlignToByte();
  while (bits.bytes().size() + 11 < size)
    block(bits);
  bits.Put(1, 3);
  bits.AlignToByte();
  bits.Put(sizeof row, 16);
  bits.Put(0xFFFF ^ sizeof row, 16);
  for (uint8_t b : row)
    bits.Put(b, 8);
  Flood flood{std::move(bits.bytes()), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}};
  PutBig32(flood.zlib, static_cast<uint32_t>(adler32(1, row, sizeof row)));
  PutChunk(flood.png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  PutChunk(flood.png, "IDAT", flood.zlib);
  PutChunk(flood.png, "IEND", {});
  return flood;
}

// A flood of one kind, made on first use, so that a run filtered to other
// benchmarks does not make it.
struct FloodKind {
  const char* name;
  void (*block)(Bits&);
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
