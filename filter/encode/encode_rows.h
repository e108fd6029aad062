#pragma once

// The compiled half of the encoder: from the planned form and a source of
// unfiltered rows to the datastream on the stream. The row filters, both
// compressions, the IDAT buffer and the chunk writer all lie behind
// EncodeRows; the templates of encode_png.h end where it begins.

#include <cstddef>
#include <cstdint>

#include "filter/byte_stream.h"
#include "filter/encode/output_form.h"
#include "filter/error.h"
#include "filter/image/decoded_images.h"
#include "filter/png/filter_type.h"

namespace filter {

struct ImageSize {
  uint32_t width, height;
};

// What EncodePng settles before it writes anything.
struct EncodingPlan {
  ImageSize size;
  OutputForm form;
};

// The unfiltered samples of one row; a row that this machine's size_t
// cannot count is beyond any memory and throws std::bad_alloc.
std::size_t RowBytes(const EncodingPlan& plan);

// How far back the row filters reach for the plan's rows: one pixel.
FilterDistance FilterDistanceOf(const EncodingPlan& plan);

// The bytes of all filtered rows, type bytes included. A stream that 64 bits
// cannot count is beyond any memory and throws std::bad_alloc.
std::size_t FilteredRowsSize(const EncodingPlan& plan);

// The largest filtered row stream that is compressed whole (256 MiB). Up to
// it, where the filtered rows fit in the memory of the stored rows they are
// made from (or, for an image the caller keeps, in a buffer of their own),
// the encoder holds the stream and room for its compressed form and
// compresses it in one libdeflate call: the fast path, which every photo up
// to about 33 megapixels of 16-bit RGBA takes. Everywhere else, past it or
// where the filtered rows are wider than the memory holds, the rows go in
// pieces of kPieceSize bytes, each compressed on its own by the same
// libdeflate level: a piece and a row are held whatever the image's size,
// for a walk of each piece's blocks that costs about a twentieth more time.
inline constexpr std::size_t kWholeStreamBudget = std::size_t{256} << 20;

// The bytes of filtered rows compressed at a time in pieces. It is fixed, so
// that every machine writes the same bytes; at 4 MiB the pieces' streams are
// a few hundredths of a percent longer than the whole stream.
inline constexpr std::size_t kPieceSize = std::size_t{4} << 20;

struct EncodeOptions {
  // Filtered row streams up to this size may take the fast path; tests make
  // it small to send small images down the path in pieces.
  std::size_t whole_stream_budget = kWholeStreamBudget;
  // The piece size, at least 1; tests make it small to cut small images
  // into many pieces.
  std::size_t piece_size = kPieceSize;
};

// The rows of the image, one at a time, as the unfiltered samples of the
// planned form: one call a row, so that the pixel loop inside is compiled
// for the image's type and sees through its At (ImageRows, encode_png.h).
class RowSource {
 public:
  // Writes the samples of row (0 for the top row, asked for in order) into
  // samples, RowBytes(plan) bytes.
  virtual void Convert(uint32_t row, uint8_t* samples) = 0;

 protected:
  ~RowSource() = default;
};

// Writes the signature, IHDR, the rows of `rows` as IDAT chunks and IEND.
// Every buffer is reserved before the first write, so running out of memory
// (std::bad_alloc) leaves the stream untouched. Returns the first failed
// write, after which nothing more is written and no more rows are asked for.
// With `handed_over`, the stored rows that `rows` reads, the whole-stream
// path filters the rows into their memory, row y at y * (1 + RowBytes(plan))
// from its start, each once its own row is converted; it is taken only
// where the memory is large enough, and the rows far enough into it, that
// no filtered row reaches a stored row still to be read. On the path in
// pieces, the memory of the rows already read is given back to the system.
Status EncodeRows(ByteSink& stream, const EncodingPlan& plan, RowSource& rows,
                  EncodeOptions options, PixelRows* handed_over = nullptr);

}  // namespace filter
