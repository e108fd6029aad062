#include "filter/encode/encode_rows.h"

#include "filter/encode/chunk_writer.h"
#include "filter/encode/row_compression.h"
#include "filter/png/big_endian.h"
#include "filter/png/chunk_types.h"

namespace filter {
namespace {

// The signature and the IHDR chunk.
void WriteHeader(ChunkWriter& chunks, const EncodingPlan& plan) {
  const OutputFormInfo info = Describe(plan.form);
  uint8_t ihdr[13];
  StoreBig32(ihdr, plan.size.width);
  StoreBig32(ihdr + 4, plan.size.height);
  ihdr[8] = info.bit_depth;
  ihdr[9] = info.color_type;
  ihdr[10] = 0;  // compression: deflate
  ihdr[11] = 0;  // filter method: adaptive
  ihdr[12] = 0;  // no interlace
  chunks.WriteSignature();
  chunks.WriteChunk(kIHDR, ihdr);
}

template <class Compression>
void WriteDatastream(ChunkWriter& chunks, const EncodingPlan& plan, RowSource& rows,
                     Compression& compression) {
  WriteHeader(chunks, plan);
  if (chunks.ok()) compression.Write(rows);
  chunks.WriteChunk(kIEND, {});
}

}  // namespace

Status EncodeRows(ByteSink& stream, const EncodingPlan& plan, RowSource& rows,
                  EncodeOptions options, PixelRows* handed_over) {
  ChunkWriter chunks(stream);
  const std::size_t stream_size = FilteredRowsSize(plan);
  if (stream_size <= options.whole_stream_budget) {
    WholeStreamCompression compression(chunks, plan, stream_size, handed_over);
    WriteDatastream(chunks, plan, rows, compression);
  } else {
    StreamedCompression compression(chunks, plan);
    WriteDatastream(chunks, plan, rows, compression);
  }
  return chunks.status();
}

}  // namespace filter
