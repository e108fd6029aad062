// The whole filter run on arbitrary bytes: whenever the input (with its
// checksums repaired) decodes, each program's view of the image is encoded
// into memory, and the output must
// - be a datastream of signature, IHDR, IDAT chunks and IEND only, with
//   right CRCs and a zlib stream that starts 78 9C;
// - have the form that the encoder's rules choose for the view;
// - carry, for every pixel, exactly the samples that the read-out, the
//   channel function and the conversion rules give (fuzz/expected_output.h);
// - decode again with our decoder to those samples, and be accepted by
//   libpng with those samples;
// - be the same when the image is handed over to the encoder, as the
//   programs do, rather than kept.
// Each image is encoded as the programs encode it, and again with no budget
// and small pieces, so that the rows go in pieces cut anywhere.
// Images above kMaxPixels are left to the decode target, to keep runs short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "filter/decode/decode_png.h"
#include "filter/encode/encode_png.h"
#include "filter/negate.h"
#include "filter/png/big_endian.h"
#include "filter/reshade.h"
#include "fuzz/checksum_repair.h"
#include "fuzz/expected_output.h"
#include "fuzz/require.h"
#include "support/libpng_oracle.h"
#include "support/memory_stream.h"
#include "support/png_chunks.h"

namespace {

// 262144 pixels, as in an image of 512 by 512; one of exactly this size is still checked.
constexpr int64_t kMaxPixels = int64_t{1} << 18;

// Maps a decoded kind to its family at compile time. A kind without a line here, IndexedImage
// among them, falls through to kOther and so to the 16-bit truecolour forms of FormFor.
template <class Kind>
fuzz::ModelFamily FamilyOf() {
  if constexpr (std::is_same_v<Kind, filter::Gray8Image>) return fuzz::ModelFamily::kGray8;
  if constexpr (std::is_same_v<Kind, filter::Gray16Image>) return fuzz::ModelFamily::kGray16;
  if constexpr (std::is_same_v<Kind, filter::RGBA8Image> ||
                std::is_same_v<Kind, filter::StraightRGBA8Image>) {
    return fuzz::ModelFamily::kEightBit;
  }
  return fuzz::ModelFamily::kOther;
}

// The rows of samples the output must carry, without filter-type bytes.
struct ExpectedImage {
  int64_t width, height;
  fuzz::OutputForm form;
  std::vector<uint8_t> samples;
};

// Computes the samples in two passes. The form depends on whether every pixel of the view is
// opaque, which is known only after the last pixel, so the colours are collected first and turned
// into bytes afterwards.
template <class Kind>
ExpectedImage Expect(const Kind& image, fuzz::Program program) {
  const filter::Rect bounds = image.Bounds();
  // The maxima serve as width and height, which takes the bounds to start at 0, 0.
  ExpectedImage expected{bounds.MaxX, bounds.MaxY, {}, {}};
  std::vector<fuzz::ViewColor> colors;
  colors.reserve(static_cast<std::size_t>(expected.width * expected.height));
  bool opaque = true;
  for (int64_t y = 0; y < expected.height; ++y) {
    for (int64_t x = 0; x < expected.width; ++x) {
      colors.push_back(fuzz::ViewColorOf(program, fuzz::ReadOut(image.At(x, y))));
      // Opacity is judged on the view's 8-bit alpha, not on the source's: a 16-bit alpha of 65280
      // shifts down to 255 and counts as opaque.
      opaque = opaque && colors.back().a == 255;
    }
  }
  expected.form = fuzz::FormFor(FamilyOf<Kind>(), opaque);
  expected.samples.reserve(colors.size() * expected.form.bytes_per_pixel);
  for (const fuzz::ViewColor& color : colors) {
    fuzz::AppendSamples(expected.form, color, expected.samples);
  }
  return expected;
}

// Checks the file's outer form without inflating anything. The early checks guard the later ones:
// three chunks at least make chunks[1] valid, and an IHDR of 13 bytes allows the fixed offsets
// below.
void CheckChunkStructure(std::span<const uint8_t> png, const ExpectedImage& expected) {
  const filter::test::PngChunks parsed = filter::test::ParsePngChunks(png);
  fuzz::Require(parsed.ok, "output is signature and whole chunks up to IEND");
  const std::vector<filter::test::PngChunk>& chunks = parsed.chunks;
  fuzz::Require(chunks.size() >= 3 && chunks.front().type == "IHDR", "IHDR first");
  for (const filter::test::PngChunk& chunk : chunks) {
    fuzz::Require(chunk.crc == chunk.computed_crc, "output CRCs right");
  }
  const std::vector<uint8_t>& ihdr = chunks.front().data;
  fuzz::Require(ihdr.size() == 13, "IHDR of 13 bytes");
  // Width is in bytes 0 to 3 and height in 4 to 7, both big-endian; depth and colour type follow
  // at 8 and 9.
  fuzz::Require(filter::LoadBig32(&ihdr[0]) == expected.width &&
                    filter::LoadBig32(&ihdr[4]) == expected.height,
                "IHDR size is the image's");
  fuzz::Require(ihdr[8] == expected.form.bit_depth && ihdr[9] == expected.form.color_type,
                "IHDR form is the chosen one");
  fuzz::Require(ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] == 0, "IHDR methods all 0");
  // Starts after IHDR and stops before the last chunk, whose data is checked on its own below.
  for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
    fuzz::Require(chunks[i].type == "IDAT" && !chunks[i].data.empty(),
                  "only non-empty IDAT chunks between IHDR and IEND");
  }
  fuzz::Require(chunks.back().data.empty(), "empty IEND");
  // Both header bytes have to be in the first IDAT, so a header split over two chunks is a finding
  // too.
  const std::vector<uint8_t>& first_idat = chunks[1].data;
  fuzz::Require(first_idat.size() >= 2 && first_idat[0] == 0x78 && first_idat[1] == 0x9C,
                "zlib header 78 9C");
}

// The decoded kind that a file of the form decodes to.
template <class Kind>
bool IsKindFor(const fuzz::OutputForm& form) {
  const bool wide = form.bit_depth == 16;
  switch (form.color_type) {
    case 0:
      return wide ? std::is_same_v<Kind, filter::Gray16Image>
                  : std::is_same_v<Kind, filter::Gray8Image>;
    case 2:
      return wide ? std::is_same_v<Kind, filter::RGBA16Image>
                  : std::is_same_v<Kind, filter::RGBA8Image>;
    default:
      // Stands for colour type 6, the one other type FormFor gives. IndexedImage matches no form,
      // so output that decodes as indexed is always a finding.
      return wide ? std::is_same_v<Kind, filter::StraightRGBA16Image>
                  : std::is_same_v<Kind, filter::StraightRGBA8Image>;
  }
}

// Decodes the output again and compares it row by row with the expected samples, after making sure
// that the decoded kind fits the form.
void CheckOurDecoding(std::span<const uint8_t> png, const ExpectedImage& expected) {
  filter::test::MemorySource source(png);
  auto decoded = filter::DecodePng(source);
  fuzz::Require(decoded.has_value(), "our decoder reads the output");
  std::visit(
      [&expected](const auto& image) {
        using Kind = std::decay_t<decltype(image)>;
        fuzz::Require(IsKindFor<Kind>(expected.form), "output decodes to the form's kind");
        // The visitor is compiled for each kind, IndexedImage included, though at run time the
        // check above has already ended the run for that one.
        if constexpr (!std::is_same_v<Kind, filter::IndexedImage>) {
          const filter::PixelRows& rows = image.Pixels();
          const std::size_t stride = rows.stride();
          // The rows must be packed, as the offset into the expected samples is y times this
          // stride: 3 pixels of 16-bit RGBA take 24 bytes.
          fuzz::Require(stride == expected.form.bytes_per_pixel * expected.width,
                        "decoded output row size");
          for (int64_t y = 0; y < expected.height; ++y) {
            const uint8_t* want = expected.samples.data() + static_cast<std::size_t>(y) * stride;
            fuzz::Require(std::memcmp(rows.Row(y), want, stride) == 0,
                          "output samples are the expected ones (our decoder)");
          }
        }
      },
      *decoded);
}

void CheckLibpngDecoding(std::span<const uint8_t> png, const ExpectedImage& expected) {
  const filter::test::LibpngImage image = filter::test::LibpngReadRaw(png);
  // Printed before the check below, which aborts and would lose libpng's own message.
  if (!image.ok) std::fprintf(stderr, "libpng: %s\n", image.error.c_str());
  fuzz::Require(image.ok, "libpng reads the output");
  fuzz::Require(image.width == expected.width && image.height == expected.height &&
                    image.bit_depth == expected.form.bit_depth &&
                    image.color_type == expected.form.color_type && image.interlace == 0,
                "libpng sees the expected header");
  const bool wide = expected.form.bit_depth == 16;
  // Image.samples has one element per sample, while the expected samples are bytes, two for each
  // sample at depth 16.
  const std::size_t sample_bytes = wide ? 2 : 1;
  fuzz::Require(image.samples.size() * sample_bytes == expected.samples.size(),
                "libpng sample count");
  for (std::size_t i = 0; i < image.samples.size(); ++i) {
    const uint8_t* p = &expected.samples[i * sample_bytes];
    // Joins a big-endian pair: bytes 1 and 2 make 258.
    const uint16_t want = wide ? static_cast<uint16_t>((p[0] << 8) | p[1]) : p[0];
    fuzz::Require(image.samples[i] == want, "output samples are the expected ones (libpng)");
  }
}

// Every row stream in pieces of up to 2 KiB, their size from the input, so
// that a finding replays the same. With no budget, a kept image and a
// handed-over one both take the pieces.
filter::EncodeOptions SmallPieces(std::span<const uint8_t> input) {
  uint32_t hash = 2166136261u;
  for (uint8_t b : input)
    hash = (hash ^ b) * 16777619u;
  return {.whole_stream_budget = 0, .piece_size = 1 + hash % 2048};
}

// Returns the datastream, which CheckHandedOver compares with.
template <class View>
std::vector<uint8_t> CheckProgram(const View& view, const ExpectedImage& expected,
                                  filter::EncodeOptions options) {
  filter::test::MemorySink sink;
  const filter::Status status = filter::EncodePng(sink, view, options);
  fuzz::Require(status.ok(), "every decoded image encodes");
  const std::span<const uint8_t> png(sink.bytes());
  CheckChunkStructure(png, expected);
  CheckOurDecoding(png, expected);
  CheckLibpngDecoding(png, expected);
  return sink.bytes();
}

// The programs hand their image over to the encoder, which filters the rows
// in its memory: the datastream must be the one that the kept image gave.
// The image to hand over is the input decoded again, in the decoder's own
// memory, as the programs have it.
template <class Kind>
void CheckHandedOver(std::span<const uint8_t> input, const std::vector<uint8_t>& from_kept,
                     filter::EncodeOptions options) {
  filter::test::MemorySource source(input);
  auto again = filter::DecodePng(source);
  fuzz::Require(again.has_value(), "the input decodes again");
  filter::test::MemorySink from_handed_over;
  fuzz::Require(filter::EncodePng<filter::Negate>(from_handed_over,
                                                  std::move(std::get<Kind>(*again)), options)
                    .ok(),
                "every decoded image encodes handed over");
  fuzz::Require(from_handed_over.bytes() == from_kept, "a handed-over image encodes as a kept one");
}

void CheckBothPrograms(std::span<const uint8_t> input, const filter::DecodedImage& decoded) {
  std::visit(
      [input](const auto& image) {
        using Kind = std::decay_t<decltype(image)>;
        const filter::Rect bounds = image.Bounds();
        if (bounds.MaxX * bounds.MaxY > kMaxPixels) return;
        for (const filter::EncodeOptions options : {filter::EncodeOptions{}, SmallPieces(input)}) {
          const std::vector<uint8_t> negated = CheckProgram(
              filter::Negate<Kind>{image}, Expect(image, fuzz::Program::kNegate), options);
          CheckProgram(filter::Reshade<Kind>{image}, Expect(image, fuzz::Program::kTintwrap),
                       options);
          CheckHandedOver<Kind>(input, negated, options);
        }
      },
      decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> input = fuzz::WithChecksumsRepaired({data, size});
  try {
    filter::test::MemorySource source(input);
    auto decoded = filter::DecodePng(source);
    if (decoded) CheckBothPrograms(input, *decoded);
  } catch (const std::bad_alloc&) {
    // An image beyond the bounded heap: the programs report it and exit 2.
  }
  return 0;
}
