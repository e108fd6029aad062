// One stage of a run, a fixed number of times, for instruction counts under
// qemu (../shared/tools/insn-count or callgrind): Google Benchmark picks its
// own iteration counts, so its runs do not count the same twice. Every stage
// first makes what it needs from the file (the set-up), then runs RUNS
// times; RUNS = 0 counts the set-up alone, to be subtracted.
//
//   stage_count STAGE FILE.png RUNS
//
// The encoding stages work on the negated view of the decoded file, as
// negate does. Prints the stage's output size, so that nothing is optimised
// away and two builds can be seen to agree.

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bench_images.h"
#include "filter/decode/unfilter.h"
#include "filter/encode/deflate_compressor.h"
#include "filter/encode/encode_png.h"
#include "filter/encode/encode_rows.h"
#include "filter/encode/row_filter.h"
#include "filter/inflate/block_walk.h"
#include "filter/inflate/inflater.h"
#include "filter/negate.h"
#include "support/pngsuite_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stage after its set-up: one call is one run, and returns a size to print.
using Run = std::function<std::size_t()>;

// The unfiltered rows of a non-interlaced file from its inflated rows, two
// rows of memory as the decoder's streaming kinds use.
Run Unfilter(const Bytes& png) {
  auto filtered = std::make_shared<Bytes>(bench::InflatedRows(png));
  const filter::ImageHeader header = bench::ReadHeader(png);
  const std::size_t row_bytes = header.RowBytes(header.width);
  const filter::UnfilterRowFn unfilter = filter::UnfilterFor(header.FilterDistance());
  auto rows = std::make_shared<Bytes>(2 * row_bytes);
  return [=] {
    std::fill(rows->begin(), rows->end(), 0);
    uint8_t* previous = rows->data();
    uint8_t* current = rows->data() + row_bytes;
    std::size_t checksum = 0;
    for (std::size_t at = 0; at + 1 + row_bytes <= filtered->size(); at += 1 + row_bytes) {
      unfilter((*filtered)[at], &(*filtered)[at + 1], previous, current, row_bytes);
      checksum += current[0];
      std::swap(previous, current);
    }
    return checksum;
  };
}

// Our inflater on the file's DEFLATE data, into one buffer of the rows' size.
Run Inflate(const Bytes& png) {
  const Bytes zlib = bench::IdatData(png);
  auto deflate = std::make_shared<Bytes>(zlib.begin() + 2, zlib.end() - 4);
  auto out = std::make_shared<Bytes>(bench::InflatedRows(png).size() + 1);
  return [=]() -> std::size_t {
    auto inflater = std::make_unique<filter::Inflater>();
    std::span<const uint8_t> in(*deflate);
    uint8_t* write = out->data();
    for (;;) {
      const filter::Inflater::Step step = inflater->Inflate(in, write, out->data() + out->size());
      in = in.subspan(step.consumed);
      write += step.produced;
      if (step.result == filter::Inflater::Result::kEnded)
        return static_cast<std::size_t>(write - out->data());
      if (step.result != filter::Inflater::Result::kNeedsInput || in.empty()) std::abort();
    }
  };
}

Run Decode(const Bytes& png) {
  return [&png]() -> std::size_t {
    const filter::Expected<filter::DecodedImage> image = bench::Decode(png);
    return image ? bench::StoredPixelBytes(*image) : 0;
  };
}

// The raw DEFLATE data of each piece of rows, as the path in pieces
// compresses it before the pieces are joined.
std::vector<Bytes> CompressedPieces(const Bytes& rows) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  if (compressor == nullptr) std::abort();
  std::vector<Bytes> pieces;
  for (std::size_t at = 0; at < rows.size(); at += filter::kPieceSize) {
    const std::size_t size = std::min(filter::kPieceSize, rows.size() - at);
    Bytes piece(libdeflate_deflate_compress_bound(compressor, size));
    piece.resize(libdeflate_deflate_compress(compressor, rows.data() + at, size, piece.data(),
                                             piece.size()));
    pieces.push_back(std::move(piece));
  }
  libdeflate_free_compressor(compressor);
  return pieces;
}

// The stages of the encoder on the negated view of a decoded image. The
// view refers to the image, which lives as long as the stage.
template <filter::Image View>
struct EncoderStages {
  std::shared_ptr<const filter::DecodedImage> image;
  View view;
  filter::EncodingPlan plan;

  // The view's rows in the output form, one after another.
  Bytes ConvertedRows() const {
    const std::size_t row_bytes = filter::RowBytes(plan);
    Bytes rows(row_bytes * plan.size.height);
    filter::ImageRows source(view, plan);
    for (uint32_t y = 0; y < plan.size.height; ++y)
      source.Convert(y, rows.data() + y * row_bytes);
    return rows;
  }

  // The filtered rows as the fast path makes them.
  Bytes FilteredRows() const {
    Bytes filtered(filter::FilteredRowsSize(plan));
    Bytes scratch(filter::RowBytes(plan));
    filter::RowFilter row_filter = bench::RowFilterFor(plan);
    filter::ImageRows rows(view, plan);
    row_filter.FilterRows(rows, plan.size.height, filtered.data(), scratch.data());
    return filtered;
  }

  Run Stage(std::string_view stage) const {
    const std::size_t row_bytes = filter::RowBytes(plan);
    const uint32_t height = plan.size.height;
    const auto self = std::make_shared<EncoderStages>(*this);
    if (stage == "plan") return [self] { return std::size_t{filter::IsOpaque(self->view)}; };
    if (stage == "convert") {
      auto rows = std::make_shared<Bytes>(row_bytes);
      return [self, rows, height] {
        filter::ImageRows source(self->view, self->plan);
        for (uint32_t y = 0; y < height; ++y)
          source.Convert(y, rows->data());
        return std::size_t{(*rows)[0]};
      };
    }
    if (stage == "rowfilter") {
      auto converted = std::make_shared<Bytes>(ConvertedRows());
      auto filtered = std::make_shared<Bytes>(filter::FilteredRowsSize(plan));
      auto scratch = std::make_shared<Bytes>(row_bytes);
      return [self, converted, filtered, scratch, row_bytes, height] {
        filter::RowFilter row_filter = bench::RowFilterFor(self->plan);
        std::size_t types = 0;
        for (uint32_t y = 0; y < height; ++y) {
          std::memcpy(row_filter.Row().data(), converted->data() + y * row_bytes, row_bytes);
          uint8_t* const out = filtered->data() + y * (1 + row_bytes);
          row_filter.FilterRow(out, scratch->data());
          types += out[0];
        }
        return types;
      };
    }
    if (stage == "filter") {
      auto filtered = std::make_shared<Bytes>(filter::FilteredRowsSize(plan));
      auto scratch = std::make_shared<Bytes>(row_bytes);
      return [self, filtered, scratch] {
        filter::RowFilter row_filter = bench::RowFilterFor(self->plan);
        filter::ImageRows rows(self->view, self->plan);
        row_filter.FilterRows(rows, self->plan.size.height, filtered->data(), scratch->data());
        return std::size_t{(*filtered)[0]};
      };
    }
    if (stage == "compress") {
      auto filtered = std::make_shared<Bytes>(FilteredRows());
      auto compressor = std::make_shared<filter::DeflateCompressor>(filtered->size());
      return [filtered, compressor] { return compressor->Compress(*filtered).size(); };
    }
    if (stage == "libdeflate") {
      // libdeflate level 6 alone, as a program that compresses the rows once
      // would call it: its own compressor and output buffer a run.
      auto filtered = std::make_shared<Bytes>(FilteredRows());
      return [filtered] {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
        if (compressor == nullptr) std::abort();
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered->size());
        const auto out = std::make_unique_for_overwrite<uint8_t[]>(bound);
        const std::size_t size = libdeflate_zlib_compress(compressor, filtered->data(),
                                                          filtered->size(), out.get(), bound);
        libdeflate_free_compressor(compressor);
        return size;
      };
    }
    if (stage == "walk") {
      // The block walk over each piece of the rows as the path in pieces
      // compresses them (libdeflate level 6, no history); the size printed
      // is the compressed bytes walked.
      auto pieces = std::make_shared<std::vector<Bytes>>(CompressedPieces(FilteredRows()));
      return [pieces] {
        std::size_t bytes = 0;
        for (const Bytes& piece : *pieces) {
          const std::optional<filter::FinalBlock> final_block = filter::WalkBlocks(piece);
          if (!final_block) std::abort();
          bytes += static_cast<std::size_t>(final_block->end_bit / 8);
        }
        return bytes;
      };
    }
    if (stage == "encode") {
      return [self] {
        bench::CountingSink sink;
        if (!filter::EncodePng(sink, self->view)) std::abort();
        return sink.bytes();
      };
    }
    return {};
  }
};

// negate's whole job in memory: decode, then hand the image to the encoder,
// which filters its rows in its memory, through the view.
Run DecodeNegateEncode(const Bytes& png) {
  return [&png] {
    filter::Expected<filter::DecodedImage> image = bench::Decode(png);
    if (!image) std::abort();
    bench::CountingSink sink;
    const filter::Status status = std::visit(
        [&](auto& decoded) { return filter::EncodePng<filter::Negate>(sink, std::move(decoded)); },
        *image);
    if (!status) std::abort();
    return sink.bytes();
  };
}

Run EncoderStage(std::string_view stage, const Bytes& png) {
  filter::Expected<filter::DecodedImage> decoded = bench::Decode(png);
  if (!decoded) return {};
  auto image = std::make_shared<const filter::DecodedImage>(std::move(*decoded));
  return std::visit(
      [&](const auto& kind) -> Run {
        using View = filter::Negate<std::decay_t<decltype(kind)>>;
        const View view{kind};
        const filter::Expected<filter::EncodingPlan> plan = filter::PlanEncoding(view);
        if (!plan) return {};
        return EncoderStages<View>{image, view, *plan}.Stage(stage);
      },
      *image);
}

Run StageFor(std::string_view stage, const Bytes& png) {
  if (stage == "unfilter") return Unfilter(png);
  if (stage == "inflate") return Inflate(png);
  if (stage == "decode") return Decode(png);
  if (stage == "run") return DecodeNegateEncode(png);
  return EncoderStage(stage, png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: stage_count STAGE FILE.png RUNS\n"
                 "stages: unfilter inflate decode plan convert rowfilter filter compress "
                 "libdeflate walk encode run\n");
    return 2;
  }
  const Bytes png = filter::test::ReadFile(argv[2]);
  if (png.empty()) {
    std::fprintf(stderr, "stage_count: cannot read %s\n", argv[2]);
    return 2;
  }
  const Run run = StageFor(argv[1], png);
  if (!run) {
    std::fprintf(stderr, "stage_count: no stage %s for %s\n", argv[1], argv[2]);
    return 2;
  }
  const long runs = std::strtol(argv[3], nullptr, 10);
  std::size_t result = 0;
  for (long i = 0; i < runs; ++i)
    result = run();
  std::printf("%s %zu\n", argv[1], result);
  return 0;
}
