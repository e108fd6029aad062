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
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

std::optional<Bytes> ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The zlib stream: the data of every IDAT chunk, in order. Empty when the file
// is not a PNG datastream with well-formed chunk lengths.
Bytes ConcatenateIdat(const Bytes& png) {
  Bytes zlib_stream;
  std::size_t at = 8;
  if (png.size() < at) return {};
  while (at + 12 <= png.size()) {
    const std::size_t length = BigEndian32(&png[at]);
    if (length > png.size() - at - 12) return {};
    if (BigEndian32(&png[at + 4]) == 0x49444154) {  // "IDAT"
      zlib_stream.insert(zlib_stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  return zlib_stream;
}

std::optional<Bytes> Inflate(const Bytes& zlib_stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  Bytes rows(std::max<std::size_t>(zlib_stream.size() * 4, 1 << 16));
  z.next_in = const_cast<Bytef*>(zlib_stream.data());
  z.avail_in = static_cast<uInt>(zlib_stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (z.total_out == rows.size()) rows.resize(rows.size() * 2);
    z.next_out = rows.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(rows.size() - z.total_out, 1u << 30));
    result = inflate(&z, Z_NO_FLUSH);
  }
  rows.resize(z.total_out);
  inflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return rows;
}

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
  const std::optional<Bytes> png = ReadFile(argv[1]);
  if (!png) {
    std::fprintf(stderr, "deflate_limit: cannot read %s\n", argv[1]);
    return 2;
  }
  const Bytes zlib_stream = ConcatenateIdat(*png);
  const std::optional<Bytes> rows = Inflate(zlib_stream);
  if (zlib_stream.empty() || !rows) {
    std::fprintf(stderr, "deflate_limit: %s holds no complete zlib stream in IDAT\n", argv[1]);
    return 2;
  }
  const Compressed libdeflate = TimeLibdeflate(*rows, runs);
  std::printf(
      "rows_bytes=%zu idat_bytes=%zu libdeflate6_ms=%.1f libdeflate6_runs_ms=%s "
      "libdeflate6_bytes=%zu",
      rows->size(), zlib_stream.size(), Median(libdeflate.times_ms),
      Join(libdeflate.times_ms).c_str(), libdeflate.bytes);
  if (with_zlib) {
    const Compressed zlib = TimeZlib(*rows);
    std::printf(" zlib6_ms=%.1f zlib6_bytes=%zu", zlib.times_ms[0], zlib.bytes);
  }
  std::printf("\n");
  return 0;
}
