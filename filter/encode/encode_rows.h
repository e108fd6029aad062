#pragma once

// The compiled half of the encoder: from the planned form and a source of
// unfiltered rows to the datastream on the stream. The row filters, both
// compressions, the IDAT buffer and the chunk writer all lie behind
// EncodeRows; the templates of encode_png.h end where it begins.

#include <cstddef>
#include <cstdint>

#include "filter/byte_stream.h"
#include "filter/encode/output_form.h"
#include "filter/encode/row_filter.h"
#include "filter/error.h"
#include "filter/image/pixel_rows.h"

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

// The bytes of all filtered rows, type bytes included. A stream that 64 bits
// cannot count is beyond any memory and throws std::bad_alloc.
std::size_t FilteredRowsSize(const EncodingPlan& plan);

// The largest filtered row stream that is compressed whole (256 MiB). Up to
// it the encoder holds the stream and room for its compressed form, up to
// twice the budget, and compresses in one libdeflate call: the fast path,
// which every photo up to about 33 megapixels of 16-bit RGBA takes. Beyond
// it memory matters more than speed: rows go one by one into zlib, which
// takes about three times as long at the same level but holds only the
// current and previous rows and a few hundred KiB of state, whatever the
// image's size.
inline constexpr std::size_t kWholeStreamBudget = std::size_t{256} << 20;

struct EncodeOptions {
  // Filtered row streams up to this size take the fast path; tests make it
  // small to send small images down the streaming path.
  std::size_t whole_stream_budget = kWholeStreamBudget;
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
// from its start, each once its own row is converted; the memory is first
// made large enough, and far enough ahead of the rows, that no filtered row
// reaches a stored row still to be read.
Status EncodeRows(ByteSink& stream, const EncodingPlan& plan, RowSource& rows,
                  EncodeOptions options, PixelRows* handed_over = nullptr);

// The whole-stream path's row pass, for the benchmark: a row filter whose
// distance is the form's bytes per pixel, and every row converted and
// filtered whole into out, one after another, each 1 + RowBytes(plan) bytes
// with its type byte first; row y is written only after row y is
// converted. scratch is RowBytes(plan) bytes for the filter's candidates.
RowFilter RowFilterFor(const EncodingPlan& plan);
void FilterEveryRow(const EncodingPlan& plan, RowSource& rows, RowFilter& row_filter,
                    uint8_t* scratch, uint8_t* out);

}  // namespace filter
